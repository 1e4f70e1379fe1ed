/*
 * Splits a command-line string into arguments by the Windows quoting rules: spaces and tabs
 * separate arguments outside quotes, quotes group text, and backslashes are literal unless a quote
 * follows them.
 */
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.hpp"

namespace kavrin::platform {

std::vector<std::string> split_command_line(std::string_view text) {
  std::vector<std::string> arguments;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (true) {
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    // Trailing blanks end the loop without adding an empty argument, and empty input gives no
    // arguments at all.
    if (i == n) break;
    std::string argument;
    bool quoted = false;
    while (i < n && (quoted || (text[i] != ' ' && text[i] != '\t'))) {
      char c = text[i];
      if (c == '\\') {
        std::size_t run = 0;
        while (i < n && text[i] == '\\') ++run, ++i;
        // Before a quote, each pair of backslashes yields one backslash. Three backslashes give
        // one backslash and a literal quote. Two give one backslash, and the quote then toggles
        // grouping.
        if (i < n && text[i] == '"') {
          argument.append(run / 2, '\\');
          if (run % 2 == 1) argument += '"', ++i;  // escaped quote; an even run leaves it to group
        } else {
          argument.append(run, '\\');
        }
      } else if (c == '"') {
        // Inside quotes, a doubled quote yields one literal quote and grouping continues.
        if (quoted && i + 1 < n && text[i + 1] == '"') {
          argument += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        argument += c;
        ++i;
      }
    }
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

}  // namespace kavrin::platform
