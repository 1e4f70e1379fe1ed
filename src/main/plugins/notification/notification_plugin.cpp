#include "main/plugins/notification/notification_plugin.hpp"

#include <filesystem>
#include <optional>

#include "main/app/bridge/arguments.hpp"
#include "main/plugins/notification/notification_record.hpp"
#include "main/plugins/notification/toast.hpp"
#include "main/plugins/notification/toast_xml.hpp"
#include "platform/process.hpp"

namespace kavrin {

NotificationPlugin::NotificationPlugin(std::shared_ptr<platform::ToastNotifier> notifier,
                                       std::function<Result<std::string>()> executable_path)
    : notifier_(std::move(notifier)), executable_path_(std::move(executable_path)) {}

Result<void> NotificationPlugin::setup(App& app) {
  std::lock_guard lock(mutex_);
  app_ = app.weak_from_this();
  return {};
}

namespace {

struct NotifyTask {
  WorkerPool* workers;  // the application's; it outlives its own tasks
  std::optional<std::string> product_name;
  std::string identifier;
  std::shared_ptr<platform::ToastNotifier> notifier;
  std::function<Result<std::string>()> executable_path;
};

void notify(const NotifyTask& task, const Invocation& invocation) {
  auto options = invocation.arg<nlohmann::json>("options");
  if (!options) return invocation.reject(options.error());
  auto record = read_notification_record(*options);
  if (!record) return invocation.reject(invalid_args_text("notify", "options", record.error()));

  auto executable = task.executable_path();
  if (!executable) return invocation.reject(executable.error());
  const std::string folder = std::filesystem::path(*executable).parent_path().string();

  ToastParameters toast = toast_parameters(*record, task.product_name, task.identifier, folder);
  task.workers->spawn([notifier = task.notifier, toast = std::move(toast)] {
    // Nobody is told of a toast the system does not take: the page has its
    // answer already.
    (void)notifier->show(toast.app_id, toast_xml(toast, platform::os_major_version()));
  });
  invocation.resolve(nlohmann::json(nullptr));
}

}  // namespace

bool NotificationPlugin::handle(std::string_view command, Invocation invocation) {
  if (command != "notify" && command != "is_permission_granted" && command != "request_permission")
    return false;
  std::shared_ptr<App> app;
  {
    std::lock_guard lock(mutex_);
    app = app_.lock();
  }
  if (!app) {
    invocation.reject("runtime error: the application has ended");
    return true;
  }
  // The tasks take copies of what they need, never the application itself:
  // its workers must not be the ones to end it.
  NotifyTask task{&app->workers(), app->context().settings.product_name,
                  app->context().settings.identifier, notifier_, executable_path_};
  app->workers().spawn(
      [command = std::string(command), task = std::move(task), invocation = std::move(invocation)] {
        // This platform never asks the user: permission is always granted.
        if (command == "is_permission_granted") return invocation.resolve(nlohmann::json(true));
        if (command == "request_permission") return invocation.resolve(nlohmann::json("granted"));
        notify(task, invocation);
      });
  return true;
}

Result<void> notification_setup(NotificationPlugin& plugin, App& app) { return plugin.setup(app); }

bool notification_command_handler(NotificationPlugin& plugin, std::string_view command,
                                  Invocation invocation) {
  return plugin.handle(command, std::move(invocation));
}

PluginBuilder notification_plugin(std::shared_ptr<NotificationPlugin> plugin) {
  PluginBuilder builder("notification");
  builder.setup([plugin](App& app) { return notification_setup(*plugin, app); });
  builder.commands([plugin](std::string_view command, Invocation invocation) {
    return notification_command_handler(*plugin, command, std::move(invocation));
  });
  return builder;
}

}  // namespace kavrin
