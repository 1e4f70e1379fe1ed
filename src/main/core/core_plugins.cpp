/*
 * Builds the fixed list of core plug-ins, each from a name, a command handler and an optional page
 * script, in this order: path, event, window, webview, app, resources, image and menu. The window
 * and webview handlers come from the window factory when one is given.
 */
#include "main/bridge/page_scripts.hpp"
#include "main/core/core_commands.hpp"
#include "main/core/path_commands.hpp"
#include "main/image/image_commands.hpp"
#include "main/menu/menu_commands.hpp"
#include "main/shell/app.hpp"

namespace kavrin {

std::vector<Plugin> make_core_plugins(App& app, WindowFactory* factory) {
  auto plugin = [](std::string name, CommandHandler commands,
                   std::optional<std::string> script = std::nullopt) {
    Plugin p;
    p.name = std::move(name);
    p.commands = std::move(commands);
    p.page_script = std::move(script);
    return p;
  };
  std::vector<Plugin> plugins;
  plugins.push_back(plugin("path",
                           path_command_handler(app.context().settings.identifier,
                                                system_folder_sources()),
                           fill_path_plugin_script(app.platform())));
  plugins.push_back(plugin("event", event_command_handler(app), event_plugin_script()));
  // With no factory, window and webview still get a plug-in, with a default-constructed
  // CommandHandler; window keeps its drag-region script either way.
  plugins.push_back(plugin("window", factory ? factory->window_commands(app) : CommandHandler(),
                           fill_drag_region_script(app.platform())));
  plugins.push_back(plugin("webview", factory ? factory->webview_commands(app) : CommandHandler()));
  plugins.push_back(plugin("app", app_command_handler(app)));
  plugins.push_back(plugin("resources", resources_command_handler(app)));
  plugins.push_back(plugin("image", image_command_handler(app)));
  plugins.push_back(plugin("menu", menu_command_handler(app)));
  return plugins;
}

}  // namespace kavrin
