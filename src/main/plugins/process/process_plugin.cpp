#include "main/plugins/process/process_plugin.hpp"

#include <chrono>
#include <thread>

#include "main/app/app_bound_plugin.hpp"
#include "main/app/bridge/command_table.hpp"
#include "main/app/relaunch.hpp"

namespace kavrin {

namespace {

void restart_command(App* const& running, const Invocation& invocation) {
  App& app = *running;
  app.set_restart_requested();
  // The loop is gone, so its exit event will not come: end here.
  if (!app.loop().post([] {})) {
    app.exit_cleanup();
    relaunch(app);
  }
  invocation.resolve(nlohmann::json(nullptr));
  // The answer reaches the web view on the loop's thread, at once or as a
  // task queued before this one; a busy loop may hold it there for longer
  // than any grace. So the grace starts only when this task runs, once the
  // web view has the answer. The web engine then hands it to the page over
  // several turns of the loop, and the page needs a moment to act on it; an
  // exit request queued sooner would stop the loop first and cut the answer
  // off. The grace runs on a thread of its own so that no busy worker holds
  // it up. Should the loop have ended by then, its exit event has already
  // seen the restart flag.
  (void)app.loop().post([weak = app.weak_from_this()] {
    std::thread([weak] {
      std::this_thread::sleep_for(restart_grace_time);
      if (auto app = weak.lock()) (void)app->post_exit_request(restart_exit_code);
    }).detach();
  });
}

void exit_command(App* const& running, const Invocation& invocation) {
  App& app = *running;
  auto code = invocation.arg<std::int32_t>("code");
  if (!code) return invocation.reject(code.error());
  invocation.resolve(nlohmann::json(nullptr));
  if (!app.post_exit_request(*code)) {
    app.exit_cleanup();
    app.end_process(*code);
  }
}

constexpr Command<App*> process_commands[] = {{"restart", restart_command}, {"exit", exit_command}};

}  // namespace

bool process_command_handler(App& app, std::string_view command, Invocation invocation) {
  return dispatch_command<App*>(process_commands, command, &app, std::move(invocation));
}

PluginBuilder process_plugin() {
  // The state is the application itself, by pointer: both commands run on the
  // caller's thread while the handler holds the application, and neither hands
  // it to a worker's task.
  return app_bound_plugin("process",
                          std::make_shared<AppBoundPlugin<App*>>(
                              process_commands, [](App& app) -> Result<App*> { return &app; }));
}

std::vector<std::string_view> process_command_words() {
  return command_words<App*>(process_commands);
}

}  // namespace kavrin
