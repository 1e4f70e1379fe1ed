// The modal error dialog: a task dialog with the error icon and an OK
// button, whose web addresses are links that open in the user's browser.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <string_view>

namespace kavrin::platform::win32 {

// The texts of the dialog as the task dialog takes them: every "https://"
// address of `text` becomes a link to itself.
struct ErrorDialogTexts {
  std::wstring title;
  std::wstring content;
};
ErrorDialogTexts error_dialog_texts(std::string_view title, std::string_view text);

// The dialog's configuration over `texts`, which must outlive it.
TASKDIALOGCONFIG error_dialog_config(const ErrorDialogTexts& texts, HWND owner = nullptr);

// Opens a link of the dialog with the user's default handler (no verb, shown
// normally), returning once the handler has taken it; false when the shell
// could not.
bool open_link(const wchar_t* address);

// Shows the dialog and returns once it is closed; false when the task dialog
// is not available (comctl32 before version 6).
bool show_error_dialog(std::string_view title, std::string_view text);

}  // namespace kavrin::platform::win32
