// Starting the program again when it ends for a restart.
#pragma once

#include <string>
#include <vector>

namespace kavrin {

class App;

// Starts the running executable again with the launch arguments after the
// program path, without waiting for it, and ends this process with code 0
// (`App::end_process`), whether or not the start succeeded.
[[noreturn]] void relaunch(const App& app);

// The arguments a relaunch passes: the launch arguments without the first
// (the program path from the command line).
std::vector<std::string> relaunch_arguments(const std::vector<std::string>& launch_arguments);

}  // namespace kavrin
