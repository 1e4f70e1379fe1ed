// A later start of a program with the single-instance objects of the
// identifier given first on its command line: it hands over and ends with 0,
// or, when it goes on, ends with 3 as an ordinary instance (the mutex is held
// but no window is found) or 4 as the first instance.
#include <windows.h>

#include "main/plugins/single_instance/single_instance.hpp"
#include "platform/process.hpp"
#include "platform/process_arguments.hpp"

int main() {
  const std::vector<std::string> arguments = kavrin::platform::process_arguments();
  if (arguments.size() < 2) return 2;
  auto platform = kavrin::platform::make_single_instance_platform();
  kavrin::SingleInstanceState state = kavrin::single_instance_setup(
      *platform, arguments[1], arguments, kavrin::platform::current_directory(),
      [](std::vector<std::string>, std::string) {}, [] {}, kavrin::platform::exit_process);
  return state.mutex ? 4 : 3;
}
