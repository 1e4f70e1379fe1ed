/*
 * Supplies COM helpers for WebView2: an HRESULT turned into an error with the system's message,
 * copies of wide strings into and out of CoTaskMem buffers, and an environment options object
 * built from plain values. The options object keeps its strings and single sign-on flag in fields.
 * Its getters hand out fresh CoTaskMem copies through co_task_copy, and its setters store a null
 * argument as an empty string.
 */
#include "platform/win32/webview2_com.hpp"

#include <cstdio>
#include <cwchar>

#include "platform/win32/wide_text.hpp"

namespace kavrin::platform::win32 {
namespace {

// The newer option interfaces are left out: the run-time takes their defaults.
class EnvironmentOptions final : public ComObject<ICoreWebView2EnvironmentOptions> {
 public:
  explicit EnvironmentOptions(EnvironmentOptionsValues values)
      : ComObject(IID_ICoreWebView2EnvironmentOptions), values_(std::move(values)) {}

  // The caller owns the returned buffer and frees it with CoTaskMemFree.
  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return co_task_copy(values_.additional_browser_arguments, value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
    values_.additional_browser_arguments = value ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override {
    return co_task_copy(values_.language, value);
  }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
    values_.language = value ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return co_task_copy(values_.target_compatible_browser_version, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
    values_.target_compatible_browser_version = value ? value : L"";
    return S_OK;
  }
  // Reads back the stored flag, FALSE until it is set.
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (!allow) return E_POINTER;
    *allow = single_sign_on_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
    single_sign_on_ = allow;
    return S_OK;
  }

 private:
  EnvironmentOptionsValues values_;
  BOOL single_sign_on_ = FALSE;
};

}  // namespace

Error hresult_error(const std::string& what, HRESULT code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // With no message found, text stays null and the length is zero, so the message is empty.
  std::wstring message(text ? text : L"", length);
  LocalFree(text);
  // Trailing line breaks, spaces and full stops go, so the number can follow the message directly.
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L' ' || message.back() == L'.'))
    message.pop_back();
  char number[16];
  // Always eight upper-case hex digits; a code of 1 prints as 0x00000001.
  std::snprintf(number, sizeof number, "0x%08lX", static_cast<unsigned long>(code));
  std::string result = what;
  // Without a system message the result is only the description and the number.
  if (!message.empty()) result += ": " + narrow(message);
  return fail(result + " (HRESULT " + number + ")");
}

HRESULT co_task_copy(const std::wstring& text, LPWSTR* out) {
  if (!out) return E_POINTER;
  // Counts the terminator, so an empty string still gets a one-character buffer.
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (!*out) return E_OUTOFMEMORY;
  std::wmemcpy(*out, text.c_str(), text.size() + 1);
  return S_OK;
}

std::wstring co_task_take(LPWSTR text) {
  // A null pointer gives an empty string; CoTaskMemFree accepts null.
  std::wstring copy = text ? text : L"";
  CoTaskMemFree(text);
  return copy;
}

Com<ICoreWebView2EnvironmentOptions> make_environment_options(EnvironmentOptionsValues values) {
  Com<ICoreWebView2EnvironmentOptions> options;
  *options.out() = new EnvironmentOptions(std::move(values));
  return options;
}

}  // namespace kavrin::platform::win32
