// The Win32 window backend: top-level windows (native_window.cpp) and their
// WebView2 web views (native_webview.cpp).
#include <windows.h>

#include "platform/win32/error_dialog.hpp"
#include "platform/win32/native_webview.hpp"
#include "platform/win32/webview2_loader.hpp"
#include "platform/win32/wide_text.hpp"
#include "platform/win32/win32_backend.hpp"

namespace kavrin::platform {
namespace {

class Win32WindowPlatform final : public WindowPlatform {
 public:
  // The desktop is always there on Windows; there is no display to open.
  bool initialize() override { return true; }

  bool webview_runtime_available() override { return win32::webview2_runtime_installed(); }

  void show_error_dialog(const std::string& title, const std::string& text) override {
    if (win32::show_error_dialog(title, text)) return;
    // Without comctl32 6 (no manifest): the plain message box.
    MessageBoxW(nullptr, win32::widen(text).c_str(), win32::widen(title).c_str(),
                MB_OK | MB_ICONERROR);
  }

  Desktop& desktop() override { return *desktop_; }

  Result<std::shared_ptr<NativeWindow>> create_window(const NativeWindowOptions& options) override {
    return win32::create_native_window(options);
  }

  Result<std::shared_ptr<NativeWebView>> create_webview(NativeWindow& window,
                                                        NativeWebViewOptions options) override {
    return win32::create_webview2(window, std::move(options));
  }

 private:
  std::unique_ptr<Desktop> desktop_ = win32::make_desktop();
};

}  // namespace

std::unique_ptr<WindowPlatform> make_window_platform() {
  return std::make_unique<Win32WindowPlatform>();
}

}  // namespace kavrin::platform
