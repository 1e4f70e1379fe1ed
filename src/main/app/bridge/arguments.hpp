// Reading a command's named arguments out of the call body, with the texts
// the page sees when an argument is missing or unusable.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/json_reader.hpp"
#include "base/result.hpp"
#include "main/app/bridge/bridge_call.hpp"

namespace kavrin {

// "invalid args `<name>` for command `<command>`: <reader message>"; for
// commands that decode a structured argument themselves.
std::string invalid_args_text(std::string_view command, std::string_view name,
                              std::string_view reader_message);

// The raw JSON member `name` of the call body for `command`: absent (nullopt)
// when the body object lacks it; an error for an empty name or a bytes body.
Result<std::optional<const nlohmann::json*>> find_argument(const BridgeCall& call,
                                                           std::string_view command,
                                                           std::string_view name);

// One argument's value as a T: the DOM itself (nlohmann::json), a document for
// a command that reads a structured argument itself (json::Document), or
// anything json::read reads.
template <class T>
Result<T> read_argument_value(const nlohmann::json& value, std::string_view command,
                              std::string_view name) {
  if constexpr (std::is_same_v<T, nlohmann::json>) {
    return value;
  } else {
    auto document = json::Document::from_json(value);
    if constexpr (std::is_same_v<T, json::Document>) {
      return document;
    } else {
      if (!document) return std::move(document).take_error();
      auto read = json::read<T>(document->root());
      if (!read) return fail(invalid_args_text(command, name, read.error()));
      return std::move(read).value();
    }
  }
}

// The required argument `name` as a T.
template <class T>
Result<T> read_argument(const BridgeCall& call, std::string_view command, std::string_view name) {
  auto found = find_argument(call, command, name);
  if (!found) return std::move(found).take_error();
  if (!*found)
    return fail("command " + std::string(command) + " missing required key " + std::string(name));
  return read_argument_value<T>(***found, command, name);
}

// The optional argument `name`: nullopt when absent or null.
template <class T>
Result<std::optional<T>> read_optional_argument(const BridgeCall& call, std::string_view command,
                                                std::string_view name) {
  auto found = find_argument(call, command, name);
  if (!found) return std::move(found).take_error();
  if (!*found || (**found)->is_null()) return std::optional<T>();
  auto read = read_argument_value<T>(***found, command, name);
  if (!read) return std::move(read).take_error();
  return std::optional<T>(std::move(read).value());
}

}  // namespace kavrin
