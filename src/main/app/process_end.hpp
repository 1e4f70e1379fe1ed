// How the process ends. Only start-up knows the platform's exit: it installs a
// `ProcessEnd` in the application (`AppBuilder::process_end`), and every other
// end (a window that cannot be made, the exit command once the loop has gone,
// the relaunch, the single-instance hand-over, the installer launch) asks for
// it through `App::end_process`, so that the process ends in one place.
#pragma once

#include <functional>

namespace kavrin {

// Ends the process with `code` at once. The program's does not return; a
// test's may, to record the code.
using ProcessEnd = std::function<void(int code)>;

}  // namespace kavrin
