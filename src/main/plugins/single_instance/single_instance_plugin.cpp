#include "main/plugins/single_instance/single_instance_plugin.hpp"

#include <mutex>

#include "main/app/app.hpp"
#include "main/app/app_bound_plugin.hpp"
#include "main/app/window_layer/window.hpp"
#include "main/plugins/single_instance/single_instance.hpp"
#include "platform/process.hpp"

namespace kavrin {
namespace {

// The objects the set-up made, kept with the plug-in until the exit event.
struct Objects {
  std::mutex mutex;
  SingleInstanceState state;
  bool cleaned_up = false;
};

// No commands: its words are all "not found".
class SingleInstancePlugin : public AppBoundPlugin<std::shared_ptr<Objects>> {
 public:
  explicit SingleInstancePlugin(std::shared_ptr<platform::SingleInstancePlatform> platform)
      : AppBoundPlugin({}, [this, platform = std::move(platform)](App& app) {
          return make_objects(*platform, app);
        }) {}

 private:
  Result<std::shared_ptr<Objects>> make_objects(platform::SingleInstancePlatform& instances,
                                                App& app) {
    // The hand-over window is part of this plug-in's state and never outlives
    // it, so a hand-over may ask the plug-in for the application.
    SecondInstanceCallback callback = [this](std::vector<std::string> arguments,
                                             std::string working_directory) {
      if (auto running = this->app()) on_second_instance(*running, arguments, working_directory);
    };
    auto objects = std::make_shared<Objects>();
    objects->state = single_instance_setup(
        instances, app.context().settings.identifier, app.launch_arguments(),
        platform::current_directory(), std::move(callback), [&app] { app.exit_cleanup(); },
        [&app](int code) { app.end_process(code); });
    return objects;
  }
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
  auto plugin = std::make_shared<SingleInstancePlugin>(std::move(platform));
  PluginBuilder builder = app_bound_plugin<std::shared_ptr<Objects>>("single-instance", plugin);
  builder.on_event([plugin](App&, const RunEvent& event) {
    if (event.kind != RunEventKind::exit) return;
    auto objects = plugin->state();
    if (!objects) return;
    std::lock_guard lock((*objects)->mutex);
    if ((*objects)->cleaned_up) return;
    (*objects)->cleaned_up = true;
    single_instance_cleanup((*objects)->state);
  });
  return builder;
}

}  // namespace kavrin
