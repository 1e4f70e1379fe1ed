/*
 * Names the single-instance objects after the identifier, and writes and reads the "|"-separated
 * hand-over text sent from a second start to the running instance.
 */
#include "main/plugins/single_instance/hand_over_message.hpp"

#include <algorithm>

#include "base/utf8.hpp"

namespace kavrin {

SingleInstanceNames single_instance_names(std::string_view identifier) {
  std::string base(identifier);
  return {base + "-sim", base + "-sic", base + "-siw"};
}

std::string hand_over_text(std::string_view working_directory,
                           const std::vector<std::string>& arguments) {
  std::string text(working_directory);
  text += '|';
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) text += '|';
    text += utf8_lossy(arguments[i], Utf8Replacement::maximal_subpart);
  }
  // The NUL is part of the returned string, so its size counts it; the reader stops there.
  text += '\0';
  return text;
}

std::optional<HandOver> read_hand_over(std::uintptr_t dw_data, std::span<const std::uint8_t> data) {
  if (dw_data != kHandOverDwData) return std::nullopt;
  auto end = std::find(data.begin(), data.end(), std::uint8_t{0});
  std::string text = utf8_lossy(std::string_view(reinterpret_cast<const char*>(data.data()),
                                                 static_cast<std::size_t>(end - data.begin())),
                                Utf8Replacement::maximal_subpart);
  HandOver hand_over;
  std::size_t start = 0;
  // Example: "/home|app|-v" gives working directory "/home" and arguments "app" and "-v"; text
  // without "|" is all working directory with no arguments, and a trailing "|" adds an empty
  // argument.
  std::size_t bar = text.find('|');
  hand_over.working_directory = text.substr(0, bar);
  while (bar != std::string::npos) {
    start = bar + 1;
    bar = text.find('|', start);
    hand_over.arguments.push_back(text.substr(start, bar == std::string::npos ? bar : bar - start));
  }
  return hand_over;
}

}  // namespace kavrin
