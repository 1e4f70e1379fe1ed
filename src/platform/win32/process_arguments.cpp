/*
 * Splits the process's command line by the system's rules into narrow strings, program name first;
 * if splitting fails, the list is empty.
 */
#include "platform/process_arguments.hpp"

#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>

#include "platform/win32/wide_text.hpp"

namespace kavrin::platform {

std::vector<std::string> process_arguments() {
  std::vector<std::string> arguments;
  int count = 0;
  LPWSTR* split = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!split) return arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(win32::narrow(split[i]));
  LocalFree(split);
  return arguments;
}

}  // namespace kavrin::platform
