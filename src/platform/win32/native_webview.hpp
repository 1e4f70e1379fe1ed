// The WebView2 web view of the Win32 backend (native_webview.cpp).
#pragma once

#include <memory>

#include "base/result.hpp"
#include "platform/window_platform.hpp"

namespace kavrin::platform::win32 {

// A WebView2 controller in the window's client area, its environment shared
// with the other web views of the same data folder. Runs on the loop's
// thread, which must be a single-threaded apartment (OleInitialize).
Result<std::shared_ptr<NativeWebView>> create_webview2(NativeWindow& window,
                                                       NativeWebViewOptions options);

}  // namespace kavrin::platform::win32
