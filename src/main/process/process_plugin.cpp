#include "main/process/process_plugin.hpp"

#include "main/process/relaunch.hpp"
#include "platform/process.hpp"

namespace kavrin {

bool process_command_handler(App& app, std::string_view command, Invocation invocation) {
  if (command == "restart") {
    app.set_restart_requested();
    if (app.post_exit_request(restart_exit_code)) {
      invocation.resolve(nlohmann::json(nullptr));
    } else {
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
    if (app.post_exit_request(*code)) {
      invocation.resolve(nlohmann::json(nullptr));
    } else {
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
