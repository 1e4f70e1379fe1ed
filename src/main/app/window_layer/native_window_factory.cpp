/*
 * Implements the application's window factory over one platform backend. Each create_window opens
 * the display, gathers a setup from the application's context, bridge and plugin page scripts, and
 * creates the window with its web view through the window layer. The layer is made lazily, once
 * per factory, under a mutex. It is wired with hooks that let it ask the application's event
 * registry about listeners, emit to a window's pages, and drop a destroyed web view's listeners
 * and bridge channels.
 */
#include "main/app/window_layer/native_window_factory.hpp"

#include <mutex>

#include "main/app/app.hpp"
#include "main/app/event_listeners.hpp"
#include "main/app/window_layer/window_layer.hpp"
#include "main/app/window_layer/window_setup.hpp"

namespace kavrin {
namespace {

class NativeWindowFactory final : public WindowFactory {
 public:
  explicit NativeWindowFactory(std::unique_ptr<platform::WindowPlatform> platform)
      : platform_(std::move(platform)) {}

  Result<void> create_window(App& app, const WindowSettings& settings) override {
    // Checked on every creation and before the layer is touched, so a display failure returns with
    // no layer made.
    if (!platform_->initialize()) return fail("failed to open the display");
    auto& layer = layer_for(app);
    WindowSetup setup{app.context(),      app.bridge(),     layer,
                      *platform_,         app.invoke_key(), app.bridge_init_script(),
                      plugin_scripts(app)};
    auto created = create_window_with_webview(settings, setup);
    if (!created) return created;
    // A window the user closes while its web view is being created leaves the creation successful
    // but the window absent from the table, so that case is reported as a failure.
    if (!layer.windows().find(settings.label))
      return fail("the window " + settings.label + " was destroyed while it was created");
    return {};
  }

  std::shared_ptr<WindowLayer> window_layer(App& app) override {
    // Makes the layer on first use, so the pointer returned below is never null.
    layer_for(app);
    return layer_;
  }

 private:
  static std::vector<std::string> plugin_scripts(App& app) {
    std::vector<std::string> scripts;
    app.plugins().for_each([&](const Plugin& plugin) {
      // Plugins without a page script are skipped.
      if (plugin.page_script) scripts.push_back(*plugin.page_script);
    });
    return scripts;
  }

  // One window layer per application; the application outlives the
  // factory's use.
  WindowLayer& layer_for(App& app) {
    std::lock_guard lock(mutex_);
    // Every later call returns this first layer, whatever `app` it is given.
    if (layer_) return *layer_;
    App* owner = &app;
    layer_ = std::make_shared<WindowLayer>(
        app.loop(), platform_->desktop(), app.webviews(), app.windows(),
        [owner](std::function<void()> task) { owner->workers().spawn(std::move(task)); });
    WindowEventHooks hooks;
    hooks.is_listened = [owner](std::string_view event, std::string_view label) {
      return owner->events().listens_on_window(event, label);
    };
    hooks.emit_to_window = [owner](std::string_view event, std::string_view label,
                                   const nlohmann::json& payload) {
      EventTarget target{EventTarget::Kind::window, std::string(label)};
      owner->events().emit_to(owner->webviews(), target, event, payload);
    };
    // What the page of a web view left behind goes with its window.
    hooks.webview_removed = [owner](std::string_view label) {
      owner->events().forget_webview(label);
      owner->bridge().channels()->drop_webview(label);
    };
    // Installed before the layer is first handed out, so any window added afterwards already finds
    // the hooks.
    layer_->set_event_hooks(std::move(hooks));
    return *layer_;
  }

  std::unique_ptr<platform::WindowPlatform> platform_;
  std::mutex mutex_;
  std::shared_ptr<WindowLayer> layer_;
};

}  // namespace

std::shared_ptr<WindowFactory> make_native_window_factory(std::unique_ptr<platform::WindowPlatform> platform) {
  if (!platform) platform = platform::make_window_platform();
  return std::make_shared<NativeWindowFactory>(std::move(platform));
}

}  // namespace kavrin
