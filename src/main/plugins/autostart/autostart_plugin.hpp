// The "autostart" plug-in: the page switches starting at logon on and off and
// asks whether it is on. The truth lives in the registry (and, where the
// session needs one, in the platform's autostart entry); the plug-in keeps
// only the state fixed at set-up.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "main/app/app.hpp"
#include "main/app/app_bound_plugin.hpp"
#include "main/app/bridge/plugin.hpp"
#include "main/plugins/autostart/autostart.hpp"
#include "platform/autostart_entries.hpp"
#include "platform/process.hpp"
#include "platform/registry.hpp"

namespace kavrin {

// What a command's task works with: the platform pieces the plug-in is made
// with and the state fixed at set-up.
struct AutostartTask {
  std::shared_ptr<platform::CurrentUserRegistry> registry;
  std::shared_ptr<platform::AutostartEntries> entries;
  AutostartState state;
};

// Answers "enable", "disable" and "is_enabled", each as a task on the
// application's workers; any other name is not handled. The set-up fixes the
// entry name, the application identifier, the running executable's path and
// the launch arguments, and fails, and with it the build, when the
// executable's path cannot be had.
class AutostartPlugin : public AppBoundPlugin<AutostartTask> {
 public:
  // `entry_name` replaces the product name as the values' name when given.
  AutostartPlugin(
      std::vector<std::string> launch_arguments = {},
      std::optional<std::string> entry_name = std::nullopt,
      std::shared_ptr<platform::CurrentUserRegistry> registry =
          platform::make_current_user_registry(),
      std::function<Result<std::string>()> executable_path = platform::executable_path,
      std::shared_ptr<platform::AutostartEntries> entries = platform::make_autostart_entries());
};

std::vector<std::string_view> autostart_command_words();

// The plug-in builder, named "autostart", with its handler and set-up bound
// to `plugin`.
PluginBuilder autostart_plugin(
    std::shared_ptr<AutostartPlugin> plugin = std::make_shared<AutostartPlugin>());

}  // namespace kavrin
