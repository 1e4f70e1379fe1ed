// The command handlers of the program's own families that need the running
// application (the path family stands alone in path_commands.hpp).
#pragma once

#include <string_view>
#include <vector>

#include "main/app/bridge/plugin.hpp"

namespace kavrin {

// "event": listen, unlisten, emit, emit_to.
CommandHandler event_command_handler(App& app);
// "app": version, name, identifier, bundle_type, shell_version,
// supports_multiple_windows, register_listener, remove_listener.
CommandHandler app_command_handler(App& app);
// "resources": close.
CommandHandler resources_command_handler(App& app);

// The words that the three handlers above answer.
std::vector<std::string_view> event_command_words();
std::vector<std::string_view> app_command_words();
std::vector<std::string_view> resources_command_words();

// The program's own plug-ins in their order: path, event, window, webview, app,
// resources, image, menu. The window and webview families drive the
// application's window layer and answer nothing where it has none.
std::vector<Plugin> make_core_plugins(App& app);

}  // namespace kavrin
