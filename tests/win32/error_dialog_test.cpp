// The error dialog: its task-dialog configuration as built, and the real
// dialog shown, read and closed with its OK button.
#include "platform/win32/error_dialog.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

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

TEST(Win32ErrorDialog, ShownDialogIsModalAndClosesWithOk) {
  std::atomic<bool> closed = false;
  std::wstring seen;
  DWORD process = 0;
  // The dialog blocks this thread; another thread finds it by its title
  // among this process's windows, reads it and presses OK. Its controls may
  // still be coming when it is first found, and a press that comes before
  // the dialog takes them is lost: pressed again until the dialog is gone.
  std::thread presser([&] {
    for (int reads = 0; !closed; Sleep(50)) {
      HWND dialog = testing::error_dialog_of(GetCurrentProcessId());
      if (!dialog) continue;
      GetWindowThreadProcessId(dialog, &process);
      if (seen.find(L"WebView2") == std::wstring::npos && reads++ < 40)
        seen = testing::texts_inside(dialog);
      else
        PostMessageW(dialog, TDM_CLICK_BUTTON, IDOK, 0);
    }
  });
  // The task dialog itself, not the message box kept for systems without it.
  EXPECT_TRUE(win32::show_error_dialog("Error", runtime_missing));
  closed = true;
  presser.join();
  EXPECT_EQ(process, GetCurrentProcessId());
  EXPECT_NE(seen.find(L"Could not find the WebView2 Runtime."), std::wstring::npos)
      << win32::narrow(seen);
}

}  // namespace
}  // namespace kavrin::platform
