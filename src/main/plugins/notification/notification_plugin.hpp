// The "notification" plug-in: the page's notifications, shown as toasts under
// the application's identity. It answers "notify", "is_permission_granted"
// and "request_permission"; every other name, granted or not, is left to the
// bridge's "not found".
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "main/app/app.hpp"
#include "main/app/app_bound_plugin.hpp"
#include "main/app/bridge/plugin.hpp"
#include "platform/notifier.hpp"
#include "platform/process.hpp"

namespace kavrin {

// What a command's task works with, fixed at set-up: copies of what
// "notify" reads, never the application itself.
struct NotifyTask {
  WorkerPool* workers;  // the application's; it outlives its own tasks
  std::optional<std::string> product_name;
  std::string identifier;
  std::shared_ptr<platform::ToastNotifier> notifier;
  std::function<Result<std::string>()> executable_path;
};

// Answers the three commands, each as a task on the application's workers.
// "notify" reads "options" and answers null once the toast is handed to a
// task of its own; a toast that cannot be shown is dropped there.
class NotificationPlugin : public AppBoundPlugin<NotifyTask> {
 public:
  explicit NotificationPlugin(
      std::shared_ptr<platform::ToastNotifier> notifier = platform::make_toast_notifier(),
      std::function<Result<std::string>()> executable_path = platform::executable_path);
};

std::vector<std::string_view> notification_command_words();

// The plug-in builder, named "notification", with its handler and set-up
// bound to `plugin`, and the page script that puts the page's notification
// object on the plug-in's commands.
PluginBuilder notification_plugin(
    std::shared_ptr<NotificationPlugin> plugin = std::make_shared<NotificationPlugin>());

}  // namespace kavrin
