// The WebView2 run-time check. This build embeds no WebView2 SDK: the loader
// library is looked up at run time and asked for the installed version.
#include <windows.h>

#include <objbase.h>

#include "platform/win32/win32_backend.hpp"

namespace kavrin::platform::win32 {

bool webview2_runtime_installed() {
  // The loader ships beside the program; the current folder and PATH are not
  // searched, so that no other folder can plant a library of that name.
  HMODULE loader = LoadLibraryExW(L"WebView2Loader.dll", nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (!loader) return false;
  using VersionFunction = HRESULT STDAPICALLTYPE(PCWSTR browser_folder, LPWSTR * version);
  auto* available_version = reinterpret_cast<VersionFunction*>(reinterpret_cast<void*>(
      GetProcAddress(loader, "GetAvailableCoreWebView2BrowserVersionString")));
  bool installed = false;
  if (available_version) {
    LPWSTR version = nullptr;
    // No browser folder: the installed run-time, as the loader finds it.
    installed = SUCCEEDED(available_version(nullptr, &version)) && version && version[0] != L'\0';
    CoTaskMemFree(version);
  }
  FreeLibrary(loader);
  return installed;
}

}  // namespace kavrin::platform::win32
