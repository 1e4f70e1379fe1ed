// The running application: the context, the event loop, the plug-ins, the
// bridge, the window layer with its windows and web views, shared by reference
// counting between the main thread and the workers. `AppBuilder` collects what start-up gives it,
// `build_app` makes the application, `run_event_loop` runs it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "context/app_context.hpp"
#include "main/app/bridge/bridge.hpp"
#include "main/app/bridge/plugin.hpp"
#include "main/app/bridge/resource_table.hpp"
#include "main/app/bridge/webview_registry.hpp"
#include "main/app/event_listeners.hpp"
#include "main/app/process_end.hpp"
#include "main/app/window_layer/window_layer.hpp"
#include "main/app/window_layer/window_registry.hpp"
#include "main/app/worker_pool.hpp"
#include "platform/event_loop.hpp"
#include "platform/window_platform.hpp"

namespace kavrin {

// The code of the exit request that a restart makes; the process itself ends
// with 0 after the relaunch.
inline constexpr int restart_exit_code = 2147483647;

enum class RunEventKind {
  ready,           // the event loop has started
  exit_requested,  // an exit request reached the loop; `code` is its code
  exit,            // the loop has stopped; `code` is the code it ends with
};

struct RunEvent {
  RunEventKind kind = RunEventKind::ready;
  int code = 0;
};

// Makes the program's own command families once the application stands (the
// program passes make_core_plugins of main/commands).
using CorePluginMaker = std::function<std::vector<Plugin>(App& app)>;

class AppBuilder {
 public:
  AppBuilder(std::string invoke_key, std::string bridge_init_script);

  // Appends a finished plug-in (see PluginList::add_plugin for the order).
  AppBuilder& add_plugin(Plugin plugin);
  // The platform that makes the windows of the context (start-up gives the
  // backend's). Without one (a unit test, a headless tool) the application
  // runs without windows or window layer.
  AppBuilder& window_platform(std::unique_ptr<platform::WindowPlatform> platform);
  AppBuilder& core_plugins(CorePluginMaker maker);
  // The process's command line, program path first.
  AppBuilder& launch_arguments(std::vector<std::string> arguments);
  AppBuilder& platform(Platform platform);
  // How the process ends (start-up gives the platform's exit).
  AppBuilder& process_end(ProcessEnd end);

  const std::string& invoke_key() const { return invoke_key_; }
  const std::string& bridge_init_script() const { return bridge_init_script_; }

 private:
  friend Result<std::shared_ptr<App>> build_app(AppBuilder builder, AppContext context);

  std::string invoke_key_;
  std::string bridge_init_script_;
  std::unique_ptr<PluginList> plugins_ = std::make_unique<PluginList>();
  std::unique_ptr<platform::WindowPlatform> window_platform_;
  CorePluginMaker core_plugins_;
  std::vector<std::string> launch_arguments_;
  Platform platform_ = current_platform();
  ProcessEnd process_end_;
};

class App : public std::enable_shared_from_this<App> {
 public:
  ~App();

  const AppContext& context() const { return context_; }
  Platform platform() const { return platform_; }
  const std::string& invoke_key() const { return invoke_key_; }
  const std::string& bridge_init_script() const { return bridge_init_script_; }
  const std::vector<std::string>& launch_arguments() const { return launch_arguments_; }

  platform::EventLoop& loop() { return *loop_; }
  WorkerPool& workers() { return *workers_; }
  PluginList& plugins() { return *plugins_; }
  Bridge& bridge() { return *bridge_; }
  WebViewRegistry& webviews() { return webviews_; }
  WindowRegistry& windows() { return windows_; }
  // What the "window" and "webview" command families drive; null when the
  // application was built without a window platform.
  const std::shared_ptr<WindowLayer>& window_layer() const { return window_layer_; }
  EventListeners& events() { return events_; }
  // The objects that bridge commands keep for the page (a pending update...).
  ResourceTable& resources() { return resources_; }

  // The plug-in's configuration in the context, or null when it has none.
  const nlohmann::ordered_json* plugin_config(std::string_view plugin) const;

  // Set by a restart request and never cleared: the end of the loop relaunches.
  void set_restart_requested() { restart_requested_ = true; }
  bool restart_requested() const { return restart_requested_; }

  // Posts an exit request with `code`; false once the loop takes no messages.
  // Callable from any thread.
  bool post_exit_request(int code);

  // Ends the process with `code` through the builder's `process_end`; nothing
  // after it runs: an application built without one (a unit test) aborts.
  // Callable from any thread.
  [[noreturn]] void end_process(int code) const;

  // Empties the application's resource table, then each window's (and hides
  // the window), then each web view's. Each table's entries are released
  // after its lock is. Callable from any thread: the windows' part runs on
  // the loop's thread, and a caller on another thread waits for it.
  void exit_cleanup();

  // The application's reaction to an event of the running loop: Ready sets up
  // the windows of the context (a failure ends the program with "Failed to
  // setup app: " and its text) and then, like every event, is forwarded to the
  // plug-ins' hooks; Exit runs the clean-up after the hooks, then the relaunch
  // when a restart was asked for.
  void on_run_event(const RunEvent& event);

  // Whether the Ready event has been handled.
  bool setup_done() const { return setup_done_; }

 private:
  friend Result<std::shared_ptr<App>> build_app(AppBuilder builder, AppContext context);
  App() = default;

  void setup_windows();
  void make_window_layer(std::unique_ptr<platform::WindowPlatform> platform);
  void forward(const RunEvent& event);

  AppContext context_;
  Platform platform_ = current_platform();
  std::string invoke_key_;
  std::string bridge_init_script_;
  std::vector<std::string> launch_arguments_;
  ProcessEnd process_end_;
  std::unique_ptr<platform::WindowPlatform> window_platform_;  // outlives the windows
  std::unique_ptr<platform::EventLoop> loop_;
  std::unique_ptr<PluginList> plugins_;
  WebViewRegistry webviews_;
  WindowRegistry windows_;
  EventListeners events_;
  std::shared_ptr<WindowLayer> window_layer_;
  ResourceTable resources_;
  std::unique_ptr<Bridge> bridge_;
  std::unique_ptr<WorkerPool> workers_;  // last: joined first, while the rest still stands
  std::atomic<bool> restart_requested_{false};
  std::atomic<bool> setup_done_{false};
};

// Builds the application, in this order: the event loop (not running yet);
// the program's own plug-ins, appended after the builder's in the order path,
// event, window, webview, app, resources, image, menu and the bridge's channel
// plug-in; then the builder's plug-ins are set up one by one in list order,
// each able to read its configuration through `App::plugin_config`. The first
// failing set-up ends the build with an error naming the plug-in.
Result<std::shared_ptr<App>> build_app(AppBuilder builder, AppContext context);

// Runs the event loop on the calling thread until it ends, handling its run
// events, and gives the code of the exit request. A restart never returns
// from here: the relaunch ends the process.
int run_event_loop(const std::shared_ptr<App>& app);

}  // namespace kavrin
