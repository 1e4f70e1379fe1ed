/*
 * Implements the notification commands. notify checks the page's options into a record, finds the
 * executable's folder, builds the toast parameters and shows the toast on a separately spawned
 * worker task. The page is therefore answered null before the system has taken the toast. The two
 * permission commands answer fixed values. Set-up copies the product name, identifier, notifier
 * and path function out of the app and keeps only a pointer to its worker pool.
 */
#include "main/plugins/notification/notification_plugin.hpp"

#include <filesystem>
#include <optional>

#include "main/app/bridge/arguments.hpp"
#include "main/app/bridge/page_scripts.hpp"
#include "main/plugins/notification/notification_record.hpp"
#include "main/plugins/notification/toast.hpp"
#include "main/plugins/notification/toast_xml.hpp"
#include "platform/process.hpp"

namespace kavrin {

namespace {

void notify(const NotifyTask& task, const Invocation& invocation) {
  auto options = invocation.arg<nlohmann::json>("options");
  // A missing or unreadable "options" is rejected with the argument reader's own text.
  if (!options) return invocation.reject(options.error());
  auto record = read_notification_record(*options);
  // The record's path-qualified text is wrapped with the command and argument names.
  if (!record) return invocation.reject(invalid_args_text("notify", "options", record.error()));

  auto executable = task.executable_path();
  if (!executable) return invocation.reject(executable.error());
  // Example: an executable at "/opt/k/k" gives the folder "/opt/k".
  const std::string folder = std::filesystem::path(*executable).parent_path().string();

  ToastParameters toast = toast_parameters(*record, task.product_name, task.identifier, folder);
  // The spawned task holds its own copies of the notifier pointer and the toast, so it needs
  // neither the task nor the invocation after notify returns.
  task.workers->spawn([notifier = task.notifier, toast = std::move(toast)] {
    // Nobody is told of a toast the system does not take: the page has its
    // answer already.
    (void)notifier->show(toast.app_id, toast_xml(toast, platform::os_major_version()));
  });
  // Answered right after spawning, whether or not the toast is later shown.
  invocation.resolve(nlohmann::json(nullptr));
}

// This platform never asks the user: permission is always granted.
constexpr Command<NotifyTask> notification_commands[] = {
    {"notify", notify, CommandThread::worker},
    {"is_permission_granted",
     [](const NotifyTask&, const Invocation& invocation) {
       invocation.resolve(nlohmann::json(true));
     },
     CommandThread::worker},
    {"request_permission",
     [](const NotifyTask&, const Invocation& invocation) {
       invocation.resolve(nlohmann::json("granted"));
     },
     CommandThread::worker},
};

}  // namespace

NotificationPlugin::NotificationPlugin(std::shared_ptr<platform::ToastNotifier> notifier,
                                       std::function<Result<std::string>()> executable_path)
    : AppBoundPlugin(
          notification_commands,
          [notifier = std::move(notifier),
           executable_path = std::move(executable_path)](App& app) -> Result<NotifyTask> {
            return NotifyTask{&app.workers(), app.context().settings.product_name,
                              app.context().settings.identifier, notifier, executable_path};
          }) {}

PluginBuilder notification_plugin(std::shared_ptr<NotificationPlugin> plugin) {
  PluginBuilder builder = app_bound_plugin<NotifyTask>("notification", std::move(plugin));
  // Adds the page script on top of the app-bound builder's handler and set-up.
  builder.page_script(fill_notification_init_script());
  return builder;
}

std::vector<std::string_view> notification_command_words() {
  return command_words<NotifyTask>(notification_commands);
}

}  // namespace kavrin
