// The program's own plug-ins, as start-up registers them.
#pragma once

#include <memory>
#include <vector>

#include "main/app/app.hpp"

namespace kavrin {

// The program's five plug-ins, in order: single-instance, notification,
// updater, process, autostart.
std::vector<PluginBuilder> program_plugins(const std::shared_ptr<AppHandle>& handle);

}  // namespace kavrin
