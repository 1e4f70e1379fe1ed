#include "main/plugins/single_instance/single_instance_plugin.hpp"

#include <mutex>

#include "main/app/app.hpp"
#include "main/app/window_layer/window.hpp"
#include "main/plugins/single_instance/single_instance.hpp"
#include "platform/process.hpp"

namespace kavrin {
namespace {

// The objects the set-up made, kept with the plug-in until the exit event.
struct PluginState {
  std::shared_ptr<platform::SingleInstancePlatform> platform;
  std::mutex mutex;
  SingleInstanceState objects;
  bool cleaned_up = false;
};

}  // namespace

void on_second_instance(App& app, const std::vector<std::string>&, const std::string&) {
  auto webview = app.webviews().find("main");
  if (!webview) return;
  auto window = app.windows().find(webview->window_label());
  if (!window || !window->is_single_webview_window()) return;
  // Focus acts only on a window that is not minimised, so it comes second.
  window->unminimize();
  window->focus();
}

PluginBuilder single_instance_plugin(std::shared_ptr<platform::SingleInstancePlatform> platform) {
  auto state = std::make_shared<PluginState>();
  state->platform = std::move(platform);
  PluginBuilder builder("single-instance");

  builder.setup([state](App& app) -> Result<void> {
    // Weak: the hidden window lives inside the application's plug-in list.
    std::weak_ptr<App> weak = app.shared_from_this();
    SecondInstanceCallback callback = [weak](std::vector<std::string> arguments,
                                             std::string working_directory) {
      if (auto running = weak.lock()) on_second_instance(*running, arguments, working_directory);
    };
    SingleInstanceState objects = single_instance_setup(
        *state->platform, app.context().settings.identifier, app.launch_arguments(),
        platform::current_directory(), std::move(callback), [&app] { app.exit_cleanup(); },
        [&app](int code) { app.end_process(code); });
    std::lock_guard lock(state->mutex);
    state->objects = std::move(objects);
    return {};
  });

  builder.on_event([state](App&, const RunEvent& event) {
    if (event.kind != RunEventKind::exit) return;
    std::lock_guard lock(state->mutex);
    if (state->cleaned_up) return;
    state->cleaned_up = true;
    single_instance_cleanup(state->objects);
  });
  return builder;
}

}  // namespace kavrin
