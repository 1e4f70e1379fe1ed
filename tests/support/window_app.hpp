// The real application with the real window and web view, built in-process
// for end-to-end tests: its service address is a loopback page, and extra
// test plug-ins may be added with local grants for the window "main".
#pragma once

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "main/app/app.hpp"
#include "main/app/bridge/invoke_key.hpp"
#include "main/app/bridge/page_scripts.hpp"
#include "main/commands/core_commands.hpp"
#include "support/local_grant.hpp"
#include "test_paths.hpp"

namespace kavrin::testing {

struct WindowAppOptions {
  std::string service;     // the page the window loads, for example "http://127.0.0.1:4000/"
  std::string identifier;  // names the data folder under XDG_DATA_HOME
  std::string invoke_key = make_invoke_key();
  std::vector<Plugin> plugins;
  std::vector<std::string> local_grants;  // command identifiers granted to local pages in "main"
  std::function<void(WindowSettings&)> edit_window;  // changes the settings of "main"
};

// Points XDG_DATA_HOME at a fresh folder under the build folder and gives it.
inline std::filesystem::path fresh_data_home(const std::string& name) {
  auto home = std::filesystem::path(KAVRIN_BINARY_DIR) / name;
  std::filesystem::remove_all(home);
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  return home;
}

inline Result<std::shared_ptr<App>> build_window_app(WindowAppOptions options) {
  BuildSettings settings = compiled_build_settings();
  settings.service_url = options.service;
  settings.identifier = options.identifier;
  AppContext context = build_app_context(AssetTable{}, settings);
  if (options.edit_window) options.edit_window(context.settings.app.window_settings.at(0));
  for (auto& command : options.local_grants) grant_to_local_main(context, command);
  AppBuilder builder(options.invoke_key,
                     fill_bridge_init_script(Platform::linux, options.invoke_key));
  builder.core_plugins(make_core_plugins);
  for (auto& plugin : options.plugins) builder.add_plugin(std::move(plugin));
  builder.window_platform(platform::make_window_platform());
  builder.launch_arguments({"kavrin-e2e"});
  return build_app(std::move(builder), std::move(context));
}

}  // namespace kavrin::testing
