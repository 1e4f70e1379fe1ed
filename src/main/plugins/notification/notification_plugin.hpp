// The "notification" plug-in: the page's notifications, shown as toasts under
// the application's identity. It answers "notify", "is_permission_granted"
// and "request_permission"; every other name, granted or not, is left to the
// bridge's "not found".
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "main/app/app.hpp"
#include "main/app/bridge/plugin.hpp"
#include "platform/notifier.hpp"
#include "platform/process.hpp"

namespace kavrin {

// What the plug-in keeps: the platform pieces it is made with, and the
// application that its set-up binds.
class NotificationPlugin {
 public:
  explicit NotificationPlugin(
      std::shared_ptr<platform::ToastNotifier> notifier = platform::make_toast_notifier(),
      std::function<Result<std::string>()> executable_path = platform::executable_path);

  // The set-up step: keeps a handle to the application, through which
  // "notify" reads the product name and the identifier.
  Result<void> setup(App& app);

  // The command handler: true for the three commands it answers, each as a
  // task on the application's workers. "notify" reads "options" and answers
  // null once the toast is handed to a task of its own; a toast that cannot
  // be shown is dropped there.
  bool handle(std::string_view command, Invocation invocation);

 private:
  std::shared_ptr<platform::ToastNotifier> notifier_;
  std::function<Result<std::string>()> executable_path_;
  std::mutex mutex_;
  std::weak_ptr<App> app_;
};

Result<void> notification_setup(NotificationPlugin& plugin, App& app);
bool notification_command_handler(NotificationPlugin& plugin, std::string_view command,
                                  Invocation invocation);

// The plug-in builder, named "notification", with its handler and set-up
// bound to `plugin`. The page script is start-up's to add.
PluginBuilder notification_plugin(
    std::shared_ptr<NotificationPlugin> plugin = std::make_shared<NotificationPlugin>());

}  // namespace kavrin
