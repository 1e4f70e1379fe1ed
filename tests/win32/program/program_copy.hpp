// What the whole-program tests share: a copy of the program in a folder of
// the test's own, and its start with its output sent to a handle.
#pragma once

#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/win32/command_line_quoting.hpp"
#include "platform/win32/wide_text.hpp"

namespace kavrin::testing {

// A path of the build ("/work/build-windows/...") as Wine's Windows path.
inline std::wstring windows_path(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return platform::win32::widen(path);
}

// Makes `folder` and whatever of its parents is missing.
inline void make_folders(const std::wstring& folder) {
  for (size_t at = folder.find(L'\\', 1); at != std::wstring::npos; at = folder.find(L'\\', at + 1))
    CreateDirectoryW(folder.substr(0, at).c_str(), nullptr);
  CreateDirectoryW(folder.c_str(), nullptr);
}

// Starts `program` in `folder` (its own when empty) with its standard output
// and error written to `output`, an inheritable handle; false with the
// system's error in GetLastError when it cannot be started.
inline bool start_program(const std::wstring& program, const std::wstring& folder, HANDLE output,
                          PROCESS_INFORMATION& process) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = output;
  startup.hStdError = output;
  std::wstring command = platform::win32::quote_argument(program);
  return CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &process);
}

}  // namespace kavrin::testing
