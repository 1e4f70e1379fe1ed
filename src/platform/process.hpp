// Starting other processes and facts about this one: the running executable,
// the current directory, a detached process start (CreateProcessW on Windows),
// and the shell's "open this file with these parameters" (ShellExecuteW with
// the verb "open" and SW_SHOW).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace kavrin::platform {

// The running executable's full path, resolved on first use and kept for the
// life of the process, so a later rename or update of the file does not move it.
Result<std::string> executable_path();

// The current directory as UTF-8 text; the empty text when it cannot be read or
// is not valid UTF-8.
std::string current_directory();

// Limits where the process loads libraries from to the system folder and the
// program's own (SetDefaultDllDirectories on Windows), so that a file planted
// in the current folder or on PATH under a library's name never runs in it.
// The program's entry calls it first; nothing to do on Linux.
void limit_library_search();

// Ends the process at once with `code`, after flushing the standard streams.
[[noreturn]] void exit_process(int code);

// Splits a parameter text into arguments by the Windows command-line rules:
// blanks and TABs separate, double quotes group, 2n backslashes before a quote
// give n and the quote groups, 2n+1 give n and a literal quote, "" inside a
// quoted part is a literal quote, other backslashes are literal.
std::vector<std::string> split_command_line(std::string_view text);

class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;

  // Starts `program` (a path; a bare name is looked up on PATH) with
  // `arguments` after the program itself, with this process's environment and
  // current directory. The new process is not waited for. Fails with the
  // system's error text.
  virtual Result<void> start_process(const std::string& program,
                                     const std::vector<std::string>& arguments) = 0;

  // Opens `file` with `parameters`, a single text as the shell takes it. On
  // Linux an executable file runs with the parameters split as above; any other
  // file goes to the desktop's default handler (xdg-open), which takes no
  // parameters. Fails with the system's error text.
  virtual Result<void> shell_open(const std::string& file, const std::string& parameters) = 0;
};

std::unique_ptr<ProcessLauncher> make_process_launcher();

}  // namespace kavrin::platform
