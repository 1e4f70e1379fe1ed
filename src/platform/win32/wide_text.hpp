// UTF-8 and UTF-16 at the edge of the Win32 calls, and the system's text for
// an error code.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace kavrin::platform::win32 {

// UTF-16 for a UTF-8 text; invalid bytes become U+FFFD.
std::wstring widen(std::string_view text);

// UTF-8 for a UTF-16 text; unpaired surrogates become U+FFFD.
std::string narrow(std::wstring_view text);

// UTF-8 for a UTF-16 text; none when it holds an unpaired surrogate.
std::optional<std::string> narrow_exact(std::wstring_view text);

// FormatMessageW's text for `code` (the user's language), without the line
// break it ends with, then " (os error N)".
std::string system_error_text(DWORD code);

}  // namespace kavrin::platform::win32
