// The "process" plug-in: the page's restart and exit commands. Both end the
// program through an exit request to the event loop, so the plug-ins' exit
// hooks and the clean-up run; a restart relaunches the program after them.
#pragma once

#include <memory>
#include <string_view>

#include "main/app/app.hpp"
#include "main/app/bridge/plugin.hpp"

namespace kavrin {

// "exit" {"code": i32} and "restart"; any other name is not handled.
bool process_command_handler(App& app, std::string_view command, Invocation invocation);

// The plug-in builder, named "process", with the handler bound to `handle`.
PluginBuilder process_plugin(std::shared_ptr<AppHandle> handle);

}  // namespace kavrin
