/*
 * Assembles the program's built-in plug-ins in the fixed order of the pushes below. Each plug-in
 * gets a name, a command handler and an optional page script.
 */
#include "main/app/app.hpp"
#include "main/app/bridge/page_scripts.hpp"
#include "main/commands/core_commands.hpp"
#include "main/commands/image/image_commands.hpp"
#include "main/commands/menu/menu_commands.hpp"
#include "main/commands/path_commands.hpp"
#include "main/commands/window_commands.hpp"

namespace kavrin {

std::vector<Plugin> make_core_plugins(App& app) {
  // Every other Plugin field keeps its default value.
  auto plugin = [](std::string name, CommandHandler commands,
                   std::optional<std::string> script = std::nullopt) {
    Plugin p;
    p.name = std::move(name);
    p.commands = std::move(commands);
    p.page_script = std::move(script);
    return p;
  };
  const auto& layer = app.window_layer();
  std::vector<Plugin> plugins;
  plugins.push_back(plugin(
      "path", path_command_handler(app.context().settings.identifier, system_folder_sources()),
      fill_path_plugin_script(app.platform())));
  plugins.push_back(plugin("event", event_command_handler(app), event_plugin_script()));
  // Without a window layer, window and webview get an empty CommandHandler, but the window plug-in
  // still carries its drag-region script.
  plugins.push_back(plugin("window", layer ? make_window_command_handler(layer) : CommandHandler(),
                           fill_drag_region_script(app.platform())));
  plugins.push_back(
      plugin("webview", layer ? make_webview_command_handler(layer) : CommandHandler()));
  plugins.push_back(plugin("app", app_command_handler(app)));
  plugins.push_back(plugin("resources", resources_command_handler(app)));
  plugins.push_back(plugin("image", image_command_handler(app)));
  plugins.push_back(plugin("menu", menu_command_handler(app)));
  return plugins;
}

}  // namespace kavrin
