// The process's own command line as arguments, the program path first.
#pragma once

#include <string>
#include <vector>

namespace kavrin::platform {

// On Windows the UTF-16 command line (GetCommandLineW) split by the Windows
// rules (CommandLineToArgvW), each argument as UTF-8 with U+FFFD for an
// unpaired surrogate: main's `argv` there is in the ANSI code page. On Linux
// the kernel's copy of `argv` as it is (/proc/self/cmdline); none when that
// cannot be read.
std::vector<std::string> process_arguments();

}  // namespace kavrin::platform
