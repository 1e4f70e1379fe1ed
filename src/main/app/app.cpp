#include "main/app/app.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "main/app/bridge/bridge_literals.hpp"
#include "main/app/relaunch.hpp"
#include "main/app/run_on_loop.hpp"
#include "main/app/window_layer/window_setup.hpp"
#include "main/app/worker_pool.hpp"

namespace kavrin {

AppBuilder::AppBuilder(std::string invoke_key, std::string bridge_init_script)
    : invoke_key_(std::move(invoke_key)), bridge_init_script_(std::move(bridge_init_script)) {}

AppBuilder& AppBuilder::add_plugin(Plugin plugin) {
  plugins_->add_plugin(std::move(plugin));
  return *this;
}

AppBuilder& AppBuilder::window_platform(std::unique_ptr<platform::WindowPlatform> platform) {
  window_platform_ = std::move(platform);
  return *this;
}

AppBuilder& AppBuilder::core_plugins(CorePluginMaker maker) {
  core_plugins_ = std::move(maker);
  return *this;
}

AppBuilder& AppBuilder::launch_arguments(std::vector<std::string> arguments) {
  launch_arguments_ = std::move(arguments);
  return *this;
}

AppBuilder& AppBuilder::platform(Platform platform) {
  platform_ = platform;
  return *this;
}

AppBuilder& AppBuilder::process_end(ProcessEnd end) {
  process_end_ = std::move(end);
  return *this;
}

App::~App() {
  // The workers may still hold commands that reach into the tables below.
  if (workers_) workers_->join();
}

const nlohmann::ordered_json* App::plugin_config(std::string_view plugin) const {
  const auto& settings = context_.settings.plugin_settings;
  auto found = settings.find(plugin);
  return found == settings.end() ? nullptr : &found->second;
}

bool App::post_exit_request(int code) { return loop_->request_exit(code); }

void App::end_process(int code) const {
  if (process_end_) process_end_(code);
  std::abort();
}

void App::exit_cleanup() {
  resources_.clear();
  // Windows belong to the loop's thread. The installer launch runs this on a
  // worker and starts the installer right after, so the worker waits until
  // every window is hidden; on the loop's thread this runs at once. Windows
  // exist only once the loop runs, so the wait never precedes it. A loop that
  // has stopped (or stops before the task's turn) refuses the task; its own
  // exit event then hides the windows.
  auto windows = windows_.all();
  auto each_window = [&windows] {
    for (const auto& window : windows) {
      window->resources().clear();
      window->hide();
    }
  };
  if (!windows.empty() && !run_on_loop(*loop_, each_window))
    for (const auto& window : windows) window->resources().clear();
  for (const auto& webview : webviews_.all()) webview->resources().clear();
}

void App::setup_windows() {
  if (!window_layer_) return;
  WindowSetup setup{context_, *bridge_, *window_layer_, invoke_key_, bridge_init_script_, {}};
  plugins_->for_each([&](const Plugin& plugin) {
    if (plugin.page_script) setup.plugin_scripts.push_back(*plugin.page_script);
  });
  auto done = kavrin::setup_windows(setup);
  if (!done) {
    std::fprintf(stderr, "Failed to setup app: %s\n", done.error().c_str());
    end_process(101);
  }
}

void App::make_window_layer(std::unique_ptr<platform::WindowPlatform> platform) {
  window_platform_ = std::move(platform);
  // The application owns the layer, so the hooks hold it by pointer.
  window_layer_ = std::make_shared<WindowLayer>(
      *window_platform_, *loop_, webviews_, windows_,
      [this](std::function<void()> task) { workers_->spawn(std::move(task)); });
  WindowEventHooks hooks;
  hooks.is_listened = [this](std::string_view event, std::string_view label) {
    return events_.listens_on_window(event, label);
  };
  hooks.emit_to_window = [this](std::string_view event, std::string_view label,
                                const nlohmann::json& payload) {
    events_.emit_to(webviews_, {EventTarget::Kind::window, std::string(label)}, event, payload);
  };
  // What the page of a web view left behind goes with its window.
  hooks.webview_removed = [this](std::string_view label) {
    events_.forget_webview(label);
    bridge_->channels()->drop_webview(label);
  };
  window_layer_->set_event_hooks(std::move(hooks));
}

void App::forward(const RunEvent& event) {
  // Copied out first: a hook may reach the plug-in list (through the bridge).
  std::vector<RunEventHook> hooks;
  plugins_->for_each([&](const Plugin& plugin) {
    if (plugin.on_event) hooks.push_back(plugin.on_event);
  });
  for (const RunEventHook& hook : hooks) hook(*this, event);
}

void App::on_run_event(const RunEvent& event) {
  switch (event.kind) {
    case RunEventKind::ready:
      setup_done_ = true;
      setup_windows();
      forward(event);
      break;
    case RunEventKind::exit_requested:
      forward(event);
      break;
    case RunEventKind::exit:
      forward(event);
      exit_cleanup();
      if (restart_requested_) relaunch(*this);
      break;
  }
}

Result<std::shared_ptr<App>> build_app(AppBuilder builder, AppContext context) {
  std::shared_ptr<App> app(new App());
  app->context_ = std::move(context);
  app->platform_ = builder.platform_;
  app->invoke_key_ = std::move(builder.invoke_key_);
  app->bridge_init_script_ = std::move(builder.bridge_init_script_);
  app->launch_arguments_ = std::move(builder.launch_arguments_);
  app->process_end_ = std::move(builder.process_end_);
  app->loop_ = platform::make_main_loop();
  app->workers_ = std::make_unique<WorkerPool>();
  app->plugins_ = std::move(builder.plugins_);

  BridgeSettings bridge_settings;
  bridge_settings.invoke_key = app->invoke_key_;
  bridge_settings.platform = app->platform_;
  bridge_settings.frontend = app->context_.settings.build.frontend_location;
  bridge_settings.scheme_names = {std::string(bridge_literals::asset_scheme),
                                  std::string(bridge_literals::bridge_scheme)};
  app->bridge_ = std::make_unique<Bridge>(std::move(bridge_settings), app->context_.grant_table,
                                          *app->plugins_, app->webviews_);
  if (builder.window_platform_) app->make_window_layer(std::move(builder.window_platform_));

  // The builder's plug-ins are set up in their list order, after the program's
  // own have been appended.
  std::vector<std::pair<std::string, SetupStep>> steps;
  app->plugins_->for_each([&](const Plugin& plugin) {
    if (plugin.setup) steps.emplace_back(plugin.name, plugin.setup);
  });
  if (builder.core_plugins_)
    for (Plugin& plugin : builder.core_plugins_(*app)) app->plugins_->add_plugin(std::move(plugin));
  app->plugins_->add_plugin(make_channel_plugin(app->bridge_->channels()));

  for (auto& [name, step] : steps) {
    auto done = step(*app);
    if (!done) return fail("plugin \"" + name + "\" failed to set up: " + done.error());
  }
  return app;
}

int run_event_loop(const std::shared_ptr<App>& app) {
  // The loop keeps these callbacks and the application keeps the loop, so
  // they hold the application by pointer; the caller's reference outlives them.
  App* running = app.get();
  int code = running->loop().run(
      [running] {
        running->on_run_event({RunEventKind::ready, 0});
      },
      [running](int code) {
        running->on_run_event({RunEventKind::exit_requested, code});
      });
  app->on_run_event({RunEventKind::exit, code});
  return code;
}

}  // namespace kavrin
