// A window class that cannot be registered: each window after the first
// still reports the registration's own error. A program of its own, since the
// failure stays for the life of the process.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/win32/win32_backend.hpp"
#include "platform/window_platform.hpp"

namespace kavrin::platform {
namespace {

TEST(Win32WindowClass, AFailedRegistrationKeepsItsErrorForLaterWindows) {
  // The backend's class name taken first, so that its registration fails.
  WNDCLASSEXW taken{};
  taken.cbSize = sizeof taken;
  taken.lpfnWndProc = DefWindowProcW;
  taken.hInstance = GetModuleHandleW(nullptr);
  taken.lpszClassName = L"KavrinWindow";
  ASSERT_NE(RegisterClassExW(&taken), 0) << GetLastError();

  NativeWindowOptions options;
  options.visible = false;
  for (DWORD stale :
       {DWORD{ERROR_SUCCESS}, DWORD{ERROR_ACCESS_DENIED}, DWORD{ERROR_FILE_NOT_FOUND}}) {
    SetLastError(stale);
    auto window = win32::create_native_window(options);
    ASSERT_FALSE(window);
    EXPECT_TRUE(window.error().ends_with(" (os error 1410)")) << window.error();
  }
}

}  // namespace
}  // namespace kavrin::platform
