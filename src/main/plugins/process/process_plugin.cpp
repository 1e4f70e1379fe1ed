#include "main/plugins/process/process_plugin.hpp"

#include <chrono>
#include <thread>

#include "main/app/relaunch.hpp"

namespace kavrin {

namespace {
constexpr std::chrono::milliseconds restart_grace_time{500};
}  // namespace

bool process_command_handler(App& app, std::string_view command, Invocation invocation) {
  if (command == "restart") {
    app.set_restart_requested();
    // The loop is gone, so its exit event will not come: end here.
    if (!app.loop().post([] {})) {
      app.exit_cleanup();
      relaunch(app);
    }
    invocation.resolve(nlohmann::json(nullptr));
    // The web engine hands an answer to the page over several turns of the
    // loop, and the page needs a moment to act on it; an exit request queued
    // now would stop the loop first and cut the answer off. So the request
    // follows a short grace time, on a thread of its own so that no busy
    // worker holds it up. Should the loop have ended by then, its exit event
    // has already seen the restart flag.
    std::thread([weak = app.weak_from_this()] {
      std::this_thread::sleep_for(restart_grace_time);
      if (auto app = weak.lock()) (void)app->post_exit_request(restart_exit_code);
    }).detach();
    return true;
  }
  if (command == "exit") {
    auto code = invocation.arg<std::int32_t>("code");
    if (!code) {
      invocation.reject(code.error());
      return true;
    }
    invocation.resolve(nlohmann::json(nullptr));
    if (!app.post_exit_request(*code)) {
      app.exit_cleanup();
      app.end_process(*code);
    }
    return true;
  }
  return false;
}

PluginBuilder process_plugin(std::shared_ptr<AppHandle> handle) {
  PluginBuilder builder("process");
  builder.commands([handle = std::move(handle)](std::string_view command, Invocation invocation) {
    if (command != "exit" && command != "restart") return false;
    auto app = handle->get();
    if (!app) {
      invocation.reject("runtime error: the application has ended");
      return true;
    }
    return process_command_handler(*app, command, std::move(invocation));
  });
  return builder;
}

}  // namespace kavrin
