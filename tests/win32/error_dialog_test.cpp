// The error dialog: its task-dialog configuration as built, and the real
// dialog shown, read and closed with its OK button.
#include "platform/win32/error_dialog.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/win32/wide_text.hpp"
#include "win32/dialog_windows.hpp"

namespace kavrin::platform {
namespace {

constexpr char runtime_missing[] =
    "Could not find the WebView2 Runtime.\n\nMake sure it is installed or download it from "
    "https://developer.microsoft.com/microsoft-edge/webview2/\n\nYou may have it installed on "
    "another "
    "user account, but it is not available for this one.";

TEST(Win32ErrorDialog, ConfigurationIsTheErrorTaskDialogWithLinks) {
  const auto texts = win32::error_dialog_texts("Error", runtime_missing);
  EXPECT_EQ(texts.title, L"Error");
  EXPECT_EQ(
      texts.content,
      L"Could not find the WebView2 Runtime.\n\nMake sure it is installed or download it from "
      L"<a href=\"https://developer.microsoft.com/microsoft-edge/webview2/\">"
      L"https://developer.microsoft.com/microsoft-edge/webview2/</a>\n\nYou may have it installed "
      L"on "
      L"another user account, but it is not available for this one.");
  const TASKDIALOGCONFIG config = win32::error_dialog_config(texts);
  EXPECT_EQ(config.cbSize, sizeof config);
  EXPECT_EQ(config.dwFlags,
            static_cast<TASKDIALOG_FLAGS>(TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION));
  EXPECT_EQ(config.dwCommonButtons, static_cast<TASKDIALOG_COMMON_BUTTON_FLAGS>(TDCBF_OK_BUTTON));
  EXPECT_EQ(config.pszMainIcon, TD_ERROR_ICON);
  EXPECT_EQ(config.pszWindowTitle, texts.title.c_str());
  EXPECT_EQ(config.pszContent, texts.content.c_str());
  EXPECT_EQ(config.pszMainInstruction, nullptr);
  EXPECT_NE(config.pfCallback, nullptr) << "opens the link";
}

TEST(Win32ErrorDialog, TextWithoutAddressesStaysAsItIs) {
  const struct {
    const char* text;
    const wchar_t* content;
  } cases[] = {
      {"", L""},
      {"plain http://not.linked", L"plain http://not.linked"},
      {"two https://a.example/x and https://b.example",
       L"two <a href=\"https://a.example/x\">https://a.example/x</a> "
       L"and <a href=\"https://b.example\">https://b.example</a>"},
      // A quote ends the address: it cannot leave the link's attribute.
      {"https://a.example/\"><b", L"<a href=\"https://a.example/\">https://a.example/</a>\"><b"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(win32::error_dialog_texts("t", c.text).content, c.content) << c.text;
}

// What the dialog's own thread saw of it as it opened.
struct SeenDialog {
  HWND dialog = nullptr;
  std::wstring texts;
};
SeenDialog* seen_dialog = nullptr;

// Runs on the dialog's thread after each of its window procedures: once the
// dialog titled "Error" has made its controls, reads them and presses OK. The
// press waits in the dialog's queue until its loop takes it, so it is never
// lost however slowly the dialog comes, and no other thread has to ask the
// dialog's thread for anything while the machine is busy.
LRESULT CALLBACK after_window_procedure(int code, WPARAM wparam, LPARAM lparam) {
  const auto* message = reinterpret_cast<const CWPRETSTRUCT*>(lparam);
  if (code == HC_ACTION && seen_dialog && !seen_dialog->dialog &&
      message->message == WM_INITDIALOG) {
    wchar_t title[32] = {};
    GetWindowTextW(message->hwnd, title, 32);
    if (std::wstring_view(title) == L"Error") {
      seen_dialog->dialog = message->hwnd;
      seen_dialog->texts = testing::texts_inside(message->hwnd);
      PostMessageW(message->hwnd, TDM_CLICK_BUTTON, IDOK, 0);
    }
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

TEST(Win32ErrorDialog, ShownDialogIsModalAndClosesWithOk) {
  SeenDialog seen;
  seen_dialog = &seen;
  HHOOK hook =
      SetWindowsHookExW(WH_CALLWNDPROCRET, after_window_procedure, nullptr, GetCurrentThreadId());
  ASSERT_TRUE(hook) << GetLastError();
  // The task dialog itself, not the message box kept for systems without it;
  // it returns only once OK has closed it.
  EXPECT_TRUE(win32::show_error_dialog("Error", runtime_missing));
  UnhookWindowsHookEx(hook);
  seen_dialog = nullptr;
  ASSERT_TRUE(seen.dialog) << "no dialog titled \"Error\" on this thread";
  EXPECT_FALSE(IsWindow(seen.dialog));
  EXPECT_NE(seen.texts.find(L"Could not find the WebView2 Runtime."), std::wstring::npos)
      << win32::narrow(seen.texts);
}

}  // namespace
}  // namespace kavrin::platform
