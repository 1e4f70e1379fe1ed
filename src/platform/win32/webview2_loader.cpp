// Microsoft's WebView2 loader, loaded at run time from the program's own
// folder: it finds the run-time (honouring the WEBVIEW2_* variables and the
// policies) and starts its environments. Its functions are typed from the
// SDK header's own prototypes.
#include "platform/win32/webview2_loader.hpp"

#include <windows.h>

#include <objbase.h>

namespace kavrin::platform::win32 {

const WebView2Loader* webview2_loader() {
  static const WebView2Loader loader = [] {
    WebView2Loader functions{};
    // The loader ships beside the program; the current folder and PATH are
    // not searched, so that no other folder can plant a library of that name.
    // Kept loaded: the environments it makes live as long as the process.
    HMODULE library =
        LoadLibraryExW(L"WebView2Loader.dll", nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!library) return functions;
    auto function = [library](const char* name) {
      return reinterpret_cast<void*>(GetProcAddress(library, name));
    };
    functions.create_environment = reinterpret_cast<decltype(functions.create_environment)>(
        function("CreateCoreWebView2EnvironmentWithOptions"));
    functions.available_version = reinterpret_cast<decltype(functions.available_version)>(
        function("GetAvailableCoreWebView2BrowserVersionString"));
    return functions;
  }();
  return loader.create_environment && loader.available_version ? &loader : nullptr;
}

bool webview2_runtime_installed() {
  const WebView2Loader* loader = webview2_loader();
  if (!loader) return false;
  LPWSTR version = nullptr;
  // No browser folder: the installed run-time, as the loader finds it.
  const bool installed =
      SUCCEEDED(loader->available_version(nullptr, &version)) && version && version[0] != L'\0';
  CoTaskMemFree(version);
  return installed;
}

}  // namespace kavrin::platform::win32
