// The "process" plug-in: the page's restart and exit commands. Both end the
// program through an exit request to the event loop, so the plug-ins' exit
// hooks and the clean-up run; a restart relaunches the program after them.
#pragma once

#include <chrono>
#include <string_view>
#include <vector>

#include "main/app/app.hpp"
#include "main/app/bridge/plugin.hpp"

namespace kavrin {

// How long the page has to act on the answer of a restart, counted from
// when the answer reaches its web view, before the exit request stops the loop.
inline constexpr std::chrono::milliseconds restart_grace_time{500};

// "exit" {"code": i32} and "restart"; any other name is not handled.
bool process_command_handler(App& app, std::string_view command, Invocation invocation);

std::vector<std::string_view> process_command_words();

// The plug-in builder, named "process", bound to the application at its set-up;
// before it and once the application has gone, both words are refused.
PluginBuilder process_plugin();

}  // namespace kavrin
