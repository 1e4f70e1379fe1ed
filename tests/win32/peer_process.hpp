// Runs a helper program of the tests as a real process while this thread's
// messages are delivered, for peers that talk to this thread's windows.
#pragma once

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>

namespace kavrin::testing {

// Starts `command_line` in `folder` (null: ours) and delivers this thread's
// messages until it ends; its exit code, or none when it could not start or
// did not end within a minute (it is then ended).
inline std::optional<DWORD> run_peer_process(std::wstring command_line,
                                             const wchar_t* folder = nullptr) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder,
                      &startup, &process))
    return std::nullopt;
  CloseHandle(process.hThread);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    DWORD woken = MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 1000, QS_ALLINPUT);
    if (woken == WAIT_OBJECT_0) break;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(process.hProcess, &code);
  if (code == STILL_ACTIVE) TerminateProcess(process.hProcess, 1);
  CloseHandle(process.hProcess);
  if (code == STILL_ACTIVE) return std::nullopt;
  return code;
}

}  // namespace kavrin::testing
