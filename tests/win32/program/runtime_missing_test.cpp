// The whole Windows program without the WebView2 run-time (as under Wine):
// it shows the run-time dialog, and once OK is pressed it ends with the
// set-up failure on stderr.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/command_line_quoting.hpp"
#include "win32/dialog_windows.hpp"
#include "platform/win32/wide_text.hpp"

namespace {

using kavrin::testing::error_dialog_of;
using kavrin::testing::texts_inside;

TEST(Win32Program, RuntimeMissingShowsTheDialogThenFailsTheSetUp) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, &inherit, 0));
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = write_end;
  startup.hStdError = write_end;
  std::wstring command =
      kavrin::platform::win32::quote_argument(kavrin::platform::win32::widen(KAVRIN_PROGRAM));
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                             &startup, &process))
      << GetLastError();
  CloseHandle(write_end);

  HWND dialog = nullptr;
  std::wstring texts;
  for (int i = 0; i < 600 && !dialog; ++i) {
    if (WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0) break;
    dialog = error_dialog_of(process.dwProcessId);
  }
  ASSERT_TRUE(dialog) << "no dialog titled \"Error\" from the program";
  // Its controls may still be coming when the dialog is first found.
  for (int i = 0; i < 40 && texts.find(L"WebView2") == std::wstring::npos; ++i, Sleep(25))
    texts = texts_inside(dialog);
  EXPECT_NE(texts.find(L"Could not find the WebView2 Runtime."), std::wstring::npos);
  EXPECT_NE(texts.find(L"You may have it installed on another user account"), std::wstring::npos);
  // A press that comes before the dialog takes it is lost: pressed again
  // until the program ends.
  bool ended = false;
  for (int i = 0; i < 300 && !ended; ++i) {
    PostMessageW(dialog, TDM_CLICK_BUTTON, IDOK, 0);
    ended = WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0;
  }
  ASSERT_TRUE(ended) << "the program did not end";
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  std::string output;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0)
    output.append(buffer, got);
  CloseHandle(read_end);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  EXPECT_EQ(code, 101u);
  EXPECT_NE(output.find("Failed to setup app: the WebView2 run-time could not be found"),
            std::string::npos)
      << output;
  EXPECT_FALSE(error_dialog_of(process.dwProcessId));
}

}  // namespace
