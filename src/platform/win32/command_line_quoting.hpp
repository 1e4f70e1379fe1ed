// One argument written so that the Windows command-line rules
// (CommandLineToArgvW, the C run-time) read it back unchanged.
#pragma once

#include <string>
#include <string_view>

namespace kavrin::platform::win32 {

// Enclosed in double quotes when empty or holding a blank, TAB, line feed,
// vertical tab or double quote; a double quote inside is escaped with a backslash, and the
// backslashes before it, or before the closing quote, are doubled.
std::wstring quote_argument(std::wstring_view argument);

}  // namespace kavrin::platform::win32
