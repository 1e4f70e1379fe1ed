#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>

#include "platform/process.hpp"
#include "platform/win32/com_scope.hpp"
#include "platform/win32/command_line_quoting.hpp"
#include "platform/win32/wide_text.hpp"

namespace kavrin::platform {
namespace {

using win32::narrow;
using win32::system_error_text;
using win32::widen;

class Win32ProcessLauncher final : public ProcessLauncher {
 public:
  Result<void> start_process(const std::string& program,
                             const std::vector<std::string>& arguments) override {
    std::wstring command_line = win32::quote_argument(widen(program));
    for (const std::string& argument : arguments) {
      command_line += L' ';
      command_line += win32::quote_argument(widen(argument));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    // No application name: a bare program name is searched for as the
    // system searches for it (the program's folder, the system folders, PATH).
    if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE,
                        CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup, &process)) {
      return fail(system_error_text(GetLastError()));
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {};
  }

  Result<void> shell_open(const std::string& file, const std::string& parameters) override {
    const std::wstring wide_file = widen(file);
    const std::wstring wide_parameters = widen(parameters);
    // The shell may hand the file to COM handlers, which need the
    // single-threaded apartment it asks its callers for; the worker that
    // starts an installer has none.
    win32::ComScope com(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(
        nullptr, L"open", wide_file.c_str(),
        wide_parameters.empty() ? nullptr : wide_parameters.c_str(), nullptr, SW_SHOW));
    if (result > 32) return {};
    return fail(system_error_text(GetLastError()));
  }
};

}  // namespace

Result<std::string> executable_path() {
  static const Result<std::string> path = []() -> Result<std::string> {
    std::wstring buffer(MAX_PATH, L'\0');
    while (true) {
      DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
      if (length == 0) return fail(system_error_text(GetLastError()));
      // A path that fills the buffer exactly has been cut; try a bigger one.
      if (length < buffer.size()) {
        buffer.resize(length);
        return narrow(buffer);
      }
      buffer.resize(buffer.size() * 2);
    }
  }();
  return path;
}

std::string current_directory() {
  DWORD size = GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return {};
  std::wstring buffer(size, L'\0');
  DWORD length = GetCurrentDirectoryW(size, buffer.data());
  if (length == 0 || length >= size) return {};
  buffer.resize(length);
  return win32::narrow_exact(buffer).value_or(std::string());
}

void limit_library_search() {
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
}

void exit_process(int code) {
  // Every orderly end comes here (the exit path, the single-instance
  // hand-over, the installer launch), and nothing runs after _Exit.
  std::fflush(nullptr);
  std::_Exit(code);
}

std::unique_ptr<ProcessLauncher> make_process_launcher() {
  return std::make_unique<Win32ProcessLauncher>();
}

}  // namespace kavrin::platform
