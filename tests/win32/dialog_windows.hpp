// Finding and reading a dialog that a test makes some code show. Tests run in
// parallel on one Wine desktop, so a dialog is looked up by its process as
// well as by its title.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace kavrin::testing {

// The top-level window titled "Error" of `process`; none while there is none.
inline HWND error_dialog_of(DWORD process) {
  struct Found {
    DWORD process;
    HWND dialog;
  } found{process, nullptr};
  EnumWindows(
      +[](HWND window, LPARAM data) -> BOOL {
        auto* found = reinterpret_cast<Found*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        // The title only of the process's own windows: reading it may ask
        // the window's thread.
        if (owner != found->process) return TRUE;
        wchar_t title[32] = {};
        GetWindowTextW(window, title, 32);
        if (std::wstring_view(title) != L"Error") return TRUE;
        found->dialog = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found.dialog;
}

// The text of every window inside `dialog`, each followed by "|".
inline std::wstring texts_inside(HWND dialog) {
  std::wstring all;
  EnumChildWindows(
      dialog,
      +[](HWND child, LPARAM data) -> BOOL {
        wchar_t text[1024] = {};
        GetWindowTextW(child, text, 1024);
        reinterpret_cast<std::wstring*>(data)->append(text).append(L"|");
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&all));
  return all;
}

}  // namespace kavrin::testing
