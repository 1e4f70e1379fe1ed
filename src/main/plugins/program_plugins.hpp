// The program's own plug-ins, as start-up registers them.
#pragma once

#include <vector>

#include "main/app/bridge/plugin.hpp"

namespace kavrin {

// The program's five plug-ins, in order: single-instance, notification,
// updater, process, autostart.
std::vector<PluginBuilder> program_plugins();

}  // namespace kavrin
