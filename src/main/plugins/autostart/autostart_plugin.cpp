/*
 * Binds the autostart functions to the page's three commands. At set-up the lambda asks once for
 * the executable path and combines it with the app's identifier and the entry name, falling back
 * to the product name, into an AutostartState. That state, together with the registry and entries
 * objects, forms the task each command receives. Each command runs on a worker and answers with
 * its function's Result.
 */
#include "main/plugins/autostart/autostart_plugin.hpp"

namespace kavrin {
namespace {

// Each task opens and closes its own keys; concurrent ones need no lock.
constexpr Command<AutostartTask> autostart_commands[] = {
    {"enable",
     [](const AutostartTask& task, const Invocation& invocation) {
       answer_result(invocation, autostart_enable(*task.registry, *task.entries, task.state));
     },
     CommandThread::worker},
    {"disable",
     [](const AutostartTask& task, const Invocation& invocation) {
       answer_result(invocation, autostart_disable(*task.registry, *task.entries, task.state));
     },
     CommandThread::worker},
    {"is_enabled",
     [](const AutostartTask& task, const Invocation& invocation) {
       // Only reads the registry, so the platform's entries are not used.
       answer_result(invocation, autostart_is_enabled(*task.registry, task.state));
     },
     CommandThread::worker},
};

}  // namespace

AutostartPlugin::AutostartPlugin(std::vector<std::string> launch_arguments,
                                 std::optional<std::string> entry_name,
                                 std::shared_ptr<platform::CurrentUserRegistry> registry,
                                 std::function<Result<std::string>()> executable_path,
                                 std::shared_ptr<platform::AutostartEntries> entries)
    : AppBoundPlugin(
          autostart_commands,
          [launch_arguments = std::move(launch_arguments), entry_name = std::move(entry_name),
           registry = std::move(registry), executable_path = std::move(executable_path),
           entries = std::move(entries)](App& app) -> Result<AutostartTask> {
            // The path is read once here, not per command; if it cannot be had, set-up fails and
            // no task is made.
            auto path = executable_path();
            if (!path) return std::move(path).take_error();
            return AutostartTask{
                registry, entries,
                autostart_state(app.context().settings.identifier,
                                entry_name.value_or(app.context().product_info.name),
                                std::move(path).value(), launch_arguments)};
          }) {}

PluginBuilder autostart_plugin(std::shared_ptr<AutostartPlugin> plugin) {
  return app_bound_plugin<AutostartTask>("autostart", std::move(plugin));
}

std::vector<std::string_view> autostart_command_words() {
  return command_words<AutostartTask>(autostart_commands);
}

}  // namespace kavrin
