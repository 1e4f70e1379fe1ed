// The WebKitGTK web view of the Linux backend (native_webview.cpp), as the
// window platform (window_platform.cpp) makes it.
#pragma once

#include <memory>

#include "platform/window_platform.hpp"

namespace kavrin::platform::gtk {

// A web view in the window's web-view container, its engine context shared
// with the other web views of the same data folder. Runs on the loop's thread.
std::shared_ptr<NativeWebView> make_webview(NativeWindow& window, NativeWebViewOptions options);

// Whether the engine's helper processes are installed; without them no web
// view can start.
bool helper_processes_present();

}  // namespace kavrin::platform::gtk
