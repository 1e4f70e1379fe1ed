// The whole Windows program without the WebView2 run-time (as under Wine):
// it shows the run-time dialog, and once OK is pressed it ends with the
// set-up failure on stderr. The program is copied into a folder of the
// test's with Microsoft's own WebView2Loader.dll beside it, so that the
// dialog comes from the loader's "no run-time" answer; and once with no
// loader at all, as a broken install would have it.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>
#include <objbase.h>

#include <algorithm>
#include <string>

#include "platform/win32/wide_text.hpp"
#include "win32/dialog_windows.hpp"
#include "win32/program/program_copy.hpp"

namespace {

using kavrin::testing::error_dialog_of;
using kavrin::testing::make_folders;
using kavrin::testing::texts_inside;
using kavrin::testing::windows_path;

struct ProgramRun {
  DWORD code = 0;
  std::string output;
  std::wstring texts;
};

// Runs the program found in `folder` until it ends, pressing OK in its dialog.
void run_to_the_end(const std::wstring& program, ProgramRun& run) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, &inherit, 0));
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(kavrin::testing::start_program(program, {}, write_end, process)) << GetLastError();
  CloseHandle(write_end);

  HWND dialog = nullptr;
  for (int i = 0; i < 3600 && !dialog; ++i) {
    if (WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0) break;
    dialog = error_dialog_of(process.dwProcessId);
  }
  if (dialog) {
    // Its controls may still be coming when the dialog is first found.
    for (int i = 0; i < 400 && run.texts.find(L"WebView2") == std::wstring::npos; ++i, Sleep(25))
      run.texts = texts_inside(dialog);
    // A press that comes before the dialog takes it is lost: pressed again
    // until the program ends.
    for (int i = 0; i < 1200; ++i) {
      PostMessageW(dialog, TDM_CLICK_BUTTON, IDOK, 0);
      if (WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0) break;
    }
  }
  bool ended = WaitForSingleObject(process.hProcess, dialog ? 0 : 120000) == WAIT_OBJECT_0;
  if (!ended) TerminateProcess(process.hProcess, 1);
  GetExitCodeProcess(process.hProcess, &run.code);
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0)
    run.output.append(buffer, got);
  CloseHandle(read_end);
  EXPECT_FALSE(error_dialog_of(process.dwProcessId));
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  ASSERT_TRUE(dialog) << "no dialog titled \"Error\" from the program\n" << run.output;
  ASSERT_TRUE(ended) << "the program did not end";
}

TEST(Win32Program, RuntimeMissingShowsTheDialogThenFailsTheSetUp) {
  struct Case {
    const char* what;
    const char* loader;  // copied beside the program; none when empty
  } cases[] = {
      {"Microsoft's loader, which finds no run-time", KAVRIN_WEBVIEW2_LOADER},
      {"no loader beside the program", ""},
  };
  const std::wstring root = windows_path(KAVRIN_TEST_FOLDER);
  make_folders(root);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring folder = root + (*c.loader ? L"\\with-loader" : L"\\without-loader");
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring program = folder + L"\\kavrin.exe",
                       loader = folder + L"\\WebView2Loader.dll";
    ASSERT_TRUE(CopyFileW(windows_path(KAVRIN_PROGRAM).c_str(), program.c_str(), FALSE))
        << GetLastError();
    DeleteFileW(loader.c_str());
    if (*c.loader) {
      ASSERT_TRUE(CopyFileW(windows_path(c.loader).c_str(), loader.c_str(), FALSE))
          << GetLastError();
    }

    if (*c.loader) {
      // The dialog must come from the loader's answer, not from a loader
      // that fails to load: asked here as the program asks it.
      HMODULE module = LoadLibraryW(loader.c_str());
      ASSERT_TRUE(module) << "Microsoft's loader does not load: " << GetLastError();
      using VersionFunction = HRESULT STDAPICALLTYPE(PCWSTR, LPWSTR*);
      auto* available = reinterpret_cast<VersionFunction*>(reinterpret_cast<void*>(
          GetProcAddress(module, "GetAvailableCoreWebView2BrowserVersionString")));
      ASSERT_TRUE(available);
      LPWSTR version = nullptr;
      HRESULT result = available(nullptr, &version);
      EXPECT_TRUE(FAILED(result) || !version || !*version) << std::hex << result;
      CoTaskMemFree(version);
      FreeLibrary(module);
    }
    ProgramRun run;
    ASSERT_NO_FATAL_FAILURE(run_to_the_end(program, run));
    EXPECT_NE(run.texts.find(L"Could not find the WebView2 Runtime."), std::wstring::npos);
    EXPECT_NE(run.texts.find(L"You may have it installed on another user account"),
              std::wstring::npos);
    EXPECT_EQ(run.code, 101u);
    EXPECT_NE(run.output.find("Failed to setup app: the WebView2 run-time could not be found"),
              std::string::npos)
        << run.output;
  }
}

}  // namespace
