// The tests' stand-in WinRT component (programs/toast_stand_in.cpp) listed in
// the Wine prefix under the three class names a toast goes through, so that
// combase activates it as it would the system's.
#pragma once

#include <windows.h>

#include <string>

namespace kavrin::testing {

inline constexpr const wchar_t* toast_classes[] = {
    L"Windows.Data.Xml.Dom.XmlDocument", L"Windows.UI.Notifications.ToastNotification",
    L"Windows.UI.Notifications.ToastNotificationManager"};
inline constexpr wchar_t toast_class_keys[] =
    L"Software\\Microsoft\\WindowsRuntime\\ActivatableClassId";

inline void unregister_toast_stand_in() {
  for (const wchar_t* name : toast_classes)
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, (std::wstring(toast_class_keys) + L"\\" + name).c_str());
}

// The stand-in `dll` (a Windows path) listed as the in-process component of
// each class while this lives; whether every key was written.
class ToastStandInRegistration {
 public:
  explicit ToastStandInRegistration(const std::wstring& dll) {
    for (const wchar_t* name : toast_classes) {
      HKEY key = nullptr;
      const std::wstring path = std::wstring(toast_class_keys) + L"\\" + name;
      if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                          nullptr) != ERROR_SUCCESS) {
        written_ = false;
        continue;
      }
      const DWORD in_process = 0, both = 0;
      RegSetValueExW(key, L"DllPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(dll.c_str()),
                     static_cast<DWORD>((dll.size() + 1) * sizeof(wchar_t)));
      RegSetValueExW(key, L"ActivationType", 0, REG_DWORD,
                     reinterpret_cast<const BYTE*>(&in_process), sizeof in_process);
      RegSetValueExW(key, L"Threading", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&both),
                     sizeof both);
      RegCloseKey(key);
    }
  }
  ToastStandInRegistration(const ToastStandInRegistration&) = delete;
  ToastStandInRegistration& operator=(const ToastStandInRegistration&) = delete;
  ~ToastStandInRegistration() { unregister_toast_stand_in(); }
  bool written() const { return written_; }

 private:
  bool written_ = true;
};

}  // namespace kavrin::testing
