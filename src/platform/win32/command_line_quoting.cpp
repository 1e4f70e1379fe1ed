/*
 * Returns the argument unchanged when it needs no quotes; otherwise it counts backslashes until it
 * knows whether a quote follows them.
 */
#include "platform/win32/command_line_quoting.hpp"

namespace kavrin::platform::win32 {

std::wstring quote_argument(std::wstring_view argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    return std::wstring(argument);
  }
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    backslashes = 0;
    out += c;
  }
  // Trailing backslashes precede the closing quote, so "my dir\" becomes "my dir\\" in quotes.
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

}  // namespace kavrin::platform::win32
