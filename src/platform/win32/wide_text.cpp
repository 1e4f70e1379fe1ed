/*
 * Converts text between UTF-8 and UTF-16 through the Win32 code-page calls, and formats the
 * system's message for an error code. Each conversion asks the system for the needed size with a
 * null buffer first, then fills a buffer of exactly that size. narrow and narrow_exact share
 * to_utf8 and differ only in whether invalid UTF-16 fails, and system_error_text reaches UTF-8
 * through narrow.
 */
#include "platform/win32/wide_text.hpp"

#include "platform/os_error.hpp"

namespace kavrin::platform::win32 {
namespace {

std::optional<std::string> to_utf8(std::wstring_view text, DWORD flags) {
  if (text.empty()) return std::string();
  const int length = static_cast<int>(text.size());
  int size = WideCharToMultiByte(CP_UTF8, flags, text.data(), length, nullptr, 0, nullptr, nullptr);
  // A size of zero means the conversion failed; with WC_ERR_INVALID_CHARS an unpaired surrogate
  // does this, so narrow_exact answers none.
  if (size <= 0) return std::nullopt;
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, flags, text.data(), length, out.data(), size, nullptr, nullptr);
  return out;
}

}  // namespace

std::wstring widen(std::string_view text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  // Without MB_ERR_INVALID_CHARS each invalid sequence becomes U+FFFD.
  int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), length, out.data(), size);
  return out;
}

// No flag, so the conversion does not fail on bad input; value_or gives an empty string if it
// fails anyway.
std::string narrow(std::wstring_view text) { return to_utf8(text, 0).value_or(std::string()); }

std::optional<std::string> narrow_exact(std::wstring_view text) {
  return to_utf8(text, WC_ERR_INVALID_CHARS);
}

std::string system_error_text(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string message;
  if (length > 0 && buffer) {
    std::wstring_view text(buffer, length);
    // Removes the trailing CR, LF and spaces that system messages end with, so the suffix follows
    // the text directly.
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
      text.remove_suffix(1);
    }
    message = narrow(text);
  }
  if (buffer) LocalFree(buffer);
  // A code the system has no text for reads as the other platforms word it.
  if (message.empty()) message = os_error_message(code);
  // Code 5 reads as the system's text followed by " (os error 5)".
  return message + " (os error " + std::to_string(code) + ")";
}

}  // namespace kavrin::platform::win32
