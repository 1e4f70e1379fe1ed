#include "main/process/process_plugin.hpp"

#include "main/process/relaunch.hpp"
#include "platform/process.hpp"

namespace kavrin {

bool process_command_handler(App& app, std::string_view command, Invocation invocation) {
  if (command == "restart") {
    app.set_restart_requested();
    // The answer is handed over before the exit request is queued, so the loop
    // delivers it before it stops; were it queued after, the page would never
    // see its promise settle.
    invocation.resolve(nlohmann::json(nullptr));
    if (!app.post_exit_request(restart_exit_code)) {
      // The loop is gone, so its exit event will not come: end here.
      app.exit_cleanup();
      relaunch(app);
    }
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
      platform::exit_process(*code);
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
