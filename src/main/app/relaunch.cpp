#include "main/app/relaunch.hpp"

#include "main/app/app.hpp"
#include "platform/process.hpp"

namespace kavrin {

std::vector<std::string> relaunch_arguments(const std::vector<std::string>& launch_arguments) {
  if (launch_arguments.empty()) return {};
  return {launch_arguments.begin() + 1, launch_arguments.end()};
}

void relaunch(const App& app) {
  // Resolved once per process, so a later move of the file does not change it.
  if (auto executable = platform::executable_path()) {
    // A start failure is not reported: the restart ends this process either way.
    (void)platform::make_process_launcher()->start_process(
        *executable, relaunch_arguments(app.launch_arguments()));
  }
  app.end_process(0);
}

}  // namespace kavrin
