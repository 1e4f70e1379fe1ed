/*
 * Builds the error text for an unusable argument and finds a named member in a call's JSON body.
 */
#include "main/app/bridge/arguments.hpp"

namespace kavrin {

std::string invalid_args_text(std::string_view command, std::string_view name,
                              std::string_view reader_message) {
  std::string text = "invalid args `";
  text.append(name).append("` for command `").append(command).append("`: ").append(reader_message);
  return text;
}

Result<std::optional<const nlohmann::json*>> find_argument(const BridgeCall& call,
                                                           std::string_view command,
                                                           std::string_view name) {
  if (name.empty())
    return fail("command " + std::string(command) +
                " has an argument with no name with a non-optional value");
  const auto* json = std::get_if<nlohmann::json>(&call.body);
  if (!json)
    return fail("command " + std::string(command) + " expected a value for key " +
                std::string(name) + " but the IPC call used a bytes payload");
  // A JSON body that is not an object, such as an array or null, is treated like a missing key
  // rather than as an error. Required-argument readers therefore report it as a missing key.
  if (!json->is_object()) return std::optional<const nlohmann::json*>();
  auto member = json->find(name);
  if (member == json->end()) return std::optional<const nlohmann::json*>();
  // The pointer points into `call.body`, so it stays valid only while that call is alive and
  // unchanged.
  return std::optional<const nlohmann::json*>(&*member);
}

}  // namespace kavrin
