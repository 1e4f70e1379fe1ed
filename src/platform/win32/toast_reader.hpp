// Reading a toast document back into what a balloon notification can carry,
// with the system's XML parser (MSXML 6).
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace kavrin::platform::win32 {

struct ToastTexts {
  std::string title;    // the first text element of the binding
  std::string body;     // the later non-empty text elements, one per line
  bool silent = false;  // <audio silent="true" />
};

// Fails for a document that is not well formed or whose root is not a toast
// element. Document type declarations are refused, so nothing outside the
// text is ever read. Callable from any thread.
Result<ToastTexts> read_toast_texts(std::string_view document);

}  // namespace kavrin::platform::win32
