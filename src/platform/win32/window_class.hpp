// The window classes of the backend's own helper windows (the loop's wake-up
// window, the notifier's icon window, the resize strip): a procedure and a
// name, nothing drawn by the class itself.
#pragma once

#include <windows.h>

namespace kavrin::platform::win32 {

// Registers the class; true when it exists now (a second registration of the
// same name, as by another loop of the process, counts as existing).
inline bool register_helper_class(const wchar_t* name, WNDPROC procedure) {
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = procedure;
  type.hInstance = GetModuleHandleW(nullptr);
  type.lpszClassName = name;
  return RegisterClassExW(&type) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace kavrin::platform::win32
