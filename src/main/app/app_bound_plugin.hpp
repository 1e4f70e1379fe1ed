// The one way a plug-in is bound to the running application: its set-up binds
// the application weakly and fixes a state, and its commands run with a copy of
// that state. What the set-up makes that reaches the application later (a
// platform's callback) asks `app()` for it, and so finds nothing once the
// application has gone.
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
  // made; the plug-in then stays unbound.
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
    // Before set-up and once the application has gone.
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

  // The bound application; null before set-up and once it has gone. For the
  // loop's thread: a worker must not be the one to let it go.
  std::shared_ptr<App> app() const {
    std::lock_guard lock(mutex_);
    return app_.lock();
  }

  // The state fixed at set-up, nothing before it.
  std::optional<State> state() const {
    std::lock_guard lock(mutex_);
    return state_;
  }

 private:
  CommandTable<State> table_;
  MakeState make_state_;
  mutable std::mutex mutex_;
  std::weak_ptr<App> app_;
  std::optional<State> state_;
};

// The plug-in builder named `name`, with its set-up and handler bound to
// `plugin`; the caller adds a page script or a run-event hook.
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
