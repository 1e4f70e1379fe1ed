// The two functions of WebView2Loader.dll, and the installed run-time as it
// answers (webview2_loader.cpp).
#pragma once

#include <windows.h>

#include <WebView2.h>

namespace kavrin::platform::win32 {

struct WebView2Loader {
  decltype(&CreateCoreWebView2EnvironmentWithOptions) create_environment = nullptr;
  decltype(&GetAvailableCoreWebView2BrowserVersionString) available_version = nullptr;
};

// The loader beside the program, loaded once; null when it is missing or
// lacks either function.
const WebView2Loader* webview2_loader();

// Whether a WebView2 run-time is installed for this user: the loader's
// GetAvailableCoreWebView2BrowserVersionString answers a version.
bool webview2_runtime_installed();

}  // namespace kavrin::platform::win32
