/*
 * Collects the program's plug-in builders for start-up, each made afresh by its own factory call.
 */
#include "main/plugins/program_plugins.hpp"

#include "main/plugins/autostart/autostart_plugin.hpp"
#include "main/plugins/notification/notification_plugin.hpp"
#include "main/plugins/process/process_plugin.hpp"
#include "main/plugins/single_instance/single_instance_plugin.hpp"
#include "main/plugins/updater/updater_plugin.hpp"

namespace kavrin {

std::vector<PluginBuilder> program_plugins() {
  std::vector<PluginBuilder> plugins;
  // Pushed in the order the header documents; the returned vector keeps it.
  plugins.push_back(single_instance_plugin());
  plugins.push_back(notification_plugin());
  plugins.push_back(updater::updater_setup());
  plugins.push_back(process_plugin());
  plugins.push_back(autostart_plugin());
  return plugins;
}

}  // namespace kavrin
