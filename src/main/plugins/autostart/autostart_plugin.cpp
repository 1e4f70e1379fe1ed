#include "main/plugins/autostart/autostart_plugin.hpp"

namespace kavrin {

AutostartPlugin::AutostartPlugin(std::vector<std::string> launch_arguments,
                                 std::optional<std::string> entry_name,
                                 std::shared_ptr<platform::CurrentUserRegistry> registry,
                                 std::function<Result<std::string>()> executable_path,
                                 std::shared_ptr<platform::AutostartEntries> entries)
    : launch_arguments_(std::move(launch_arguments)),
      entry_name_(std::move(entry_name)),
      registry_(std::move(registry)),
      executable_path_(std::move(executable_path)),
      entries_(std::move(entries)) {}

Result<void> AutostartPlugin::setup(App& app) {
  auto path = executable_path_();
  if (!path) return std::move(path).take_error();
  std::lock_guard lock(mutex_);
  state_ = autostart_state(app.context().settings.identifier,
                           entry_name_.value_or(app.context().product_info.name),
                           std::move(path).value(), launch_arguments_);
  app_ = app.weak_from_this();
  return {};
}

bool AutostartPlugin::handle(std::string_view command, Invocation invocation) {
  enum class Op { enable, disable, is_enabled };
  Op op;
  if (command == "enable") {
    op = Op::enable;
  } else if (command == "disable") {
    op = Op::disable;
  } else if (command == "is_enabled") {
    op = Op::is_enabled;
  } else {
    return false;
  }
  std::shared_ptr<App> app;
  std::optional<AutostartState> state;
  {
    std::lock_guard lock(mutex_);
    app = app_.lock();
    state = state_;
  }
  if (!app || !state) {
    invocation.reject("runtime error: the application has ended");
    return true;
  }
  // Each task opens and closes its own keys; concurrent ones need no lock.
  app->workers().spawn([op, registry = registry_, entries = entries_, state = std::move(*state),
                        invocation = std::move(invocation)] {
    switch (op) {
      case Op::enable:
        if (auto done = autostart_enable(*registry, *entries, state); !done)
          return invocation.reject(done.error());
        return invocation.resolve(nlohmann::json(nullptr));
      case Op::disable:
        if (auto done = autostart_disable(*registry, *entries, state); !done)
          return invocation.reject(done.error());
        return invocation.resolve(nlohmann::json(nullptr));
      case Op::is_enabled: {
        auto enabled = autostart_is_enabled(*registry, state);
        if (!enabled) return invocation.reject(enabled.error());
        return invocation.resolve(nlohmann::json(*enabled));
      }
    }
  });
  return true;
}

Result<void> autostart_setup(AutostartPlugin& plugin, App& app) { return plugin.setup(app); }

bool autostart_command_handler(AutostartPlugin& plugin, std::string_view command,
                               Invocation invocation) {
  return plugin.handle(command, std::move(invocation));
}

PluginBuilder autostart_plugin(std::shared_ptr<AutostartPlugin> plugin) {
  PluginBuilder builder("autostart");
  builder.setup([plugin](App& app) { return autostart_setup(*plugin, app); });
  builder.commands([plugin](std::string_view command, Invocation invocation) {
    return autostart_command_handler(*plugin, command, std::move(invocation));
  });
  return builder;
}

}  // namespace kavrin
