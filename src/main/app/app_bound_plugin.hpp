// A plug-in whose set-up binds it to the running application and fixes a
// state, and whose commands run with a copy of that state. The application is
// held weakly: a command that comes once it has gone is refused.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.hpp"
#include "main/app/app.hpp"
#include "main/app/bridge/command_table.hpp"
#include "main/app/bridge/plugin.hpp"

namespace kavrin {

template <class State>
class AppBoundPlugin {
 public:
  using MakeState = std::function<Result<State>(App& app)>;

  AppBoundPlugin(CommandTable<State> table, MakeState make_state)
      : table_(table), make_state_(std::move(make_state)) {}

  // The set-up step. Fails, and with it the build, when the state cannot be
  // made.
  Result<void> setup(App& app) {
    auto state = make_state_(app);
    if (!state) return std::move(state).take_error();
    std::lock_guard lock(mutex_);
    state_ = std::move(state).value();
    app_ = app.weak_from_this();
    return {};
  }

  // The command handler: false for a word the table does not have. A worker
  // command runs as a task on the application's workers.
  bool handle(std::string_view word, Invocation invocation) {
    const Command<State>* command = find_command(table_, word);
    if (!command) return false;
    std::shared_ptr<App> app;
    std::optional<State> state;
    {
      std::lock_guard lock(mutex_);
      app = app_.lock();
      state = state_;
    }
    if (!app || !state) {
      invocation.reject("runtime error: the application has ended");
      return true;
    }
    // The tasks take the state, never the application itself: its workers
    // must not be the ones to end it.
    run_command(*command, *state, std::move(invocation),
                [&app](std::function<void()> task) { app->workers().spawn(std::move(task)); });
    return true;
  }

 private:
  CommandTable<State> table_;
  MakeState make_state_;
  std::mutex mutex_;
  std::weak_ptr<App> app_;
  std::optional<State> state_;
};

// The plug-in builder named `name`, with its set-up and handler bound to
// `plugin`.
template <class State>
PluginBuilder app_bound_plugin(std::string name, std::shared_ptr<AppBoundPlugin<State>> plugin) {
  PluginBuilder builder(std::move(name));
  builder.setup([plugin](App& app) { return plugin->setup(app); });
  builder.commands([plugin](std::string_view word, Invocation invocation) {
    return plugin->handle(word, std::move(invocation));
  });
  return builder;
}

}  // namespace kavrin
