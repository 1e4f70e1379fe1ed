/*
 * Tests building the application and running its event loop on a fake window platform.
 * TracedPlatform and TracedWindow append each window creation and hide to a shared Trace, flagging
 * any hide that happens off the thread that made the window, so tests can compare the exact
 * sequence of lifecycle steps. WindowedContext points XDG_DATA_HOME at a per-process temporary
 * folder and titles each window with its label before the context is handed to build_app. Plug-ins
 * made with named() and given setup or on_event hooks record the order of set-up, ready,
 * exit_requested and exit. Counted resources show how many are still alive at each step.
 */
#include "main/app/app.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "main/app_fixture.hpp"
#include "main/commands/core_commands.hpp"
#include "platform/fake/window_platform_fake.hpp"

namespace kavrin {
namespace {

namespace fs = std::filesystem;
using testing::AppFixture;

// Collects one line per traced step, in the order the steps happen, from the platform, its windows
// and the tests' hooks.
struct Trace {
  std::vector<std::string> lines;
};

// A native window that traces when it is hidden, and whether that is on the
// thread that made it (the loop's).
class TracedWindow : public platform::FakeWindow {
 public:
  // made_on_ is set during construction, so it records the thread that called create_window.
  TracedWindow(std::string label, Trace& trace) : label_(std::move(label)), trace_(trace) {}
  void hide() override {
    // An empty suffix means hide ran on the creating thread; ExitCleanup expects no suffix even
    // when clean-up is started from a worker.
    trace_.lines.push_back(
        "hide " + label_ +
        (std::this_thread::get_id() == made_on_ ? "" : " off the loop's thread"));
    FakeWindow::hide();
  }

 private:
  std::string label_;
  Trace& trace_;
  std::thread::id made_on_ = std::this_thread::get_id();
};

// The platform of the tests' windows, which are named by their titles.
class TracedPlatform final : public platform::FakeWindowPlatform {
 public:
  explicit TracedPlatform(Trace& trace) : trace_(trace) {}
  Result<std::shared_ptr<platform::NativeWindow>> create_window(
      const platform::NativeWindowOptions& options) override {
    // The title is the window's label, because WindowedContext::take copies each label into the
    // title.
    trace_.lines.push_back("create " + options.title);
    return std::shared_ptr<platform::NativeWindow>(
        std::make_shared<TracedWindow>(options.title, trace_));
  }

 private:
  Trace& trace_;
};

// The context's windows titled with their labels, with the web views' data
// folder in a temporary folder.
struct WindowedContext {
  // The process id in the name keeps separate test processes from sharing a data folder; the
  // destructor removes the folder.
  fs::path data_home = fs::temp_directory_path() / ("kavrin-app-" + std::to_string(getpid()));
  AppContext context = build_app_context(AssetTable());

  // The third argument 1 overwrites any existing XDG_DATA_HOME for the whole process, so the web
  // views' data lands in the temporary folder.
  WindowedContext() { setenv("XDG_DATA_HOME", data_home.string().c_str(), 1); }
  ~WindowedContext() { fs::remove_all(data_home); }

  // Moves the context out, so it is meant to be called once; tests that edit window settings do so
  // on context before calling it.
  AppContext take() {
    for (auto& window : context.settings.app.window_settings) window.title = window.label;
    return std::move(context);
  }
};

// A plug-in with only its name set; tests attach setup or on_event as needed.
Plugin named(std::string name) {
  Plugin plugin;
  plugin.name = std::move(name);
  return plugin;
}

// alive goes up with each construction and down with each destruction, so it reads 3 while three
// are held and 0 once all are freed.
struct Counted : Resource {
  explicit Counted(int& alive) : alive(alive) { ++alive; }
  ~Counted() override { --alive; }
  int& alive;
};

// A name added twice appears once, at the place of its last addition: "updater", added second and
// fourth, ends up after "notification". The core plug-ins follow the builder's plug-ins.
TEST(BuildApp, AppendsTheCorePluginsAfterTheBuildersInTheirOrder) {
  AppBuilder builder("0123456789abcdefghij", "");
  builder.core_plugins(make_core_plugins);
  builder.add_plugin(named("single-instance")).add_plugin(named("updater"));
  builder.add_plugin(named("notification")).add_plugin(named("updater"));
  AppFixture fixture(std::move(builder));
  EXPECT_EQ(testing::plugin_names(fixture.app->plugins()),
            (std::vector<std::string>{"single-instance", "notification", "updater", "path", "event",
                                      "window", "webview", "app", "resources", "image", "menu",
                                      "__KAVRIN_CHANNEL__"}));
}

// Each set-up records its name and whether plugin_config has an entry for it; only "updater" has
// one in this context. Set-up runs first, updater, then broken, which fails, so "never" is never
// set up and build_app's error wraps the plug-in's message with its name.
TEST(BuildApp, SetsUpInListOrderWithTheConfigurationAndStopsAtTheFirstFailure) {
  std::vector<std::string> order;
  AppBuilder builder("0123456789abcdefghij", "");
  builder.core_plugins(make_core_plugins);
  auto step = [&](std::string name, bool succeed) {
    Plugin plugin = named(name);
    plugin.setup = [&order, name, succeed](App& app) -> Result<void> {
      order.push_back(name + (app.plugin_config(name) ? " with config" : ""));
      if (!succeed) return fail("no can do");
      return {};
    };
    return plugin;
  };
  builder.add_plugin(step("first", true)).add_plugin(step("updater", true));
  builder.add_plugin(step("broken", false)).add_plugin(step("never", true));
  auto built = build_app(std::move(builder), build_app_context(AssetTable()));
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error(), "plugin \"broken\" failed to set up: no can do");
  EXPECT_EQ(order, (std::vector<std::string>{"first", "updater with config", "broken"}));
}

// The ready hook sees one window and adds three Counted resources: one to the application, one to
// the main window and one to its web view. It then posts exit code 7. The trace shows the exit
// hooks still see all three alive and the window is hidden after them, so clean-up follows the
// exit hooks; alive is 0 once the loop returns.
TEST(RunEventLoop, CreatesTheWindowsOnReadyAndCleansUpAfterTheExitHooks) {
  Trace trace;
  WindowedContext windowed;
  int alive = 0;
  AppBuilder builder("0123456789abcdefghij", "");
  builder.core_plugins(make_core_plugins);
  builder.window_platform(std::make_unique<TracedPlatform>(trace));
  Plugin hooks = named("hooks");
  hooks.on_event = [&](App& app, const RunEvent& event) {
    switch (event.kind) {
      case RunEventKind::ready:
        trace.lines.push_back("ready, windows: " + std::to_string(app.windows().all().size()));
        app.resources().add(std::make_shared<Counted>(alive));
        app.windows().find("main")->resources().add(std::make_shared<Counted>(alive));
        app.webviews().find("main")->resources().add(std::make_shared<Counted>(alive));
        // Returns true while the loop is running; the code 7 becomes the code of both exit events
        // and run_event_loop's result.
        EXPECT_TRUE(app.post_exit_request(7));
        break;
      case RunEventKind::exit_requested:
        trace.lines.push_back("exit requested " + std::to_string(event.code));
        break;
      case RunEventKind::exit:
        trace.lines.push_back("exit " + std::to_string(event.code) + ", resources alive " +
                              std::to_string(alive));
        break;
    }
  };
  builder.add_plugin(std::move(hooks));
  auto built = build_app(std::move(builder), windowed.take());
  ASSERT_TRUE(built) << built.error();
  auto app = std::move(built).value();

  EXPECT_EQ(run_event_loop(app), 7);
  EXPECT_EQ(trace.lines,
            (std::vector<std::string>{"create main", "ready, windows: 1", "exit requested 7",
                                      "exit 7, resources alive 3", "hide main"}));
  EXPECT_EQ(alive, 0);
  // setup_done still reports true after the loop has ended.
  EXPECT_TRUE(app->setup_done());
  // The loop has ended: nothing can reach it any more.
  EXPECT_FALSE(app->post_exit_request(0));
}

TEST(RunEventLoop, SkipsWindowsThatAreNotToBeCreated) {
  Trace trace;
  WindowedContext windowed;
  AppBuilder builder("0123456789abcdefghij", "");
  builder.core_plugins(make_core_plugins);
  builder.window_platform(std::make_unique<TracedPlatform>(trace));
  Plugin quit = named("quit");
  quit.on_event = [](App& app, const RunEvent& event) {
    // Ends the loop as soon as the windows exist; the cast discards the bool result.
    if (event.kind == RunEventKind::ready) (void)app.post_exit_request(0);
  };
  builder.add_plugin(std::move(quit));
  AppContext& context = windowed.context;
  // at(0) is the default "main" window; copying it gives the two extra windows the same settings
  // apart from label and create.
  WindowSettings second = context.settings.app.window_settings.at(0);
  second.label = "second";
  context.settings.app.window_settings.push_back(second);
  second.label = "hidden";
  second.create = false;
  context.settings.app.window_settings.push_back(second);
  auto built = build_app(std::move(builder), windowed.take());
  ASSERT_TRUE(built) << built.error();
  EXPECT_EQ(run_event_loop(*built), 0);
  // Of the three configured windows only the two with create set are made, and both are hidden at
  // exit in creation order.
  EXPECT_EQ(trace.lines,
            (std::vector<std::string>{"create main", "create second", "hide main", "hide second"}));
}

// The worker's exit_cleanup hides the main window on the loop's thread (no suffix in the trace)
// and returns only after that, since "hide main" comes before "cleanup returned". The exit event
// then hides the window again.
TEST(ExitCleanup, FromAWorkerHidesTheWindowsOnTheLoopsThreadBeforeItReturns) {
  Trace trace;
  WindowedContext windowed;
  std::thread worker;
  AppBuilder builder("0123456789abcdefghij", "");
  builder.core_plugins(make_core_plugins);
  builder.window_platform(std::make_unique<TracedPlatform>(trace));
  Plugin installer = named("installer");
  // As the installer launch does: the clean-up on a worker, then the launch.
  installer.on_event = [&](App& app, const RunEvent& event) {
    if (event.kind != RunEventKind::ready) return;
    // The worker captures app and trace by reference; both outlive it because it is joined before
    // the test returns.
    worker = std::thread([&app, &trace] {
      app.exit_cleanup();
      trace.lines.push_back("cleanup returned");
      (void)app.post_exit_request(0);
    });
  };
  builder.add_plugin(std::move(installer));
  auto built = build_app(std::move(builder), windowed.take());
  ASSERT_TRUE(built) << built.error();
  EXPECT_EQ(run_event_loop(*built), 0);
  // Joined only after the loop returns: the worker's exit_cleanup needs the loop's thread to do
  // the hide before it can finish.
  worker.join();
  // The last line is the exit event's own clean-up.
  EXPECT_EQ(trace.lines, (std::vector<std::string>{"create main", "hide main", "cleanup returned",
                                                   "hide main"}));
}

// The window layer's hooks into the application, through a window on the
// fake platform that the loop's thread destroys.
TEST(WindowLayerHooks, ADestroyedWindowTakesItsWebViewsChannelDataAndListenersAlong) {
  // The ready hook parks channel data and registers close-requested listeners for "main" and
  // "elsewhere", then destroys the fake main window. After the loop, everything tied to "main" is
  // gone and everything tied to "elsewhere" is kept.
  WindowedContext windowed;
  auto fake = std::make_unique<platform::FakeWindowPlatform>();
  // The raw pointer is taken before ownership moves into the builder, so the hook can reach the
  // platform's windows.
  platform::FakeWindowPlatform* platform = fake.get();
  AppBuilder builder("0123456789abcdefghij", "");
  builder.core_plugins(make_core_plugins);
  builder.window_platform(std::move(fake));
  Plugin hook = named("test-hook");
  hook.on_event = [platform](App& app, const RunEvent& event) {
    if (event.kind != RunEventKind::ready) return;
    ASSERT_NE(app.webviews().find("main"), nullptr);
    auto& store = *app.bridge().channels();
    // Each web view label gets its own store entry, so dropping "main" leaves "elsewhere"'s entry
    // in place.
    store.store("main", JsonText{"\"parked\""});
    store.store("elsewhere", JsonText{"\"kept\""});
    EventTarget window{EventTarget::Kind::window, "main"};
    app.events().listen("kavrin://close-requested", window, "main", "main");
    app.events().listen("kavrin://close-requested", {EventTarget::Kind::window, "elsewhere"},
                        "elsewhere", "elsewhere");
    ASSERT_TRUE(app.events().listens_on_window("kavrin://close-requested", "main"));
    // The last window gone also ends the loop.
    platform->windows.at(0)->destroy();
  };
  builder.add_plugin(std::move(hook));
  auto built = build_app(std::move(builder), windowed.take());
  ASSERT_TRUE(built) << built.error();
  auto app = std::move(built).value();
  // The exit code is ignored; the test checks only what the destroyed window left behind.
  run_event_loop(app);
  EXPECT_EQ(app->webviews().find("main"), nullptr);
  const auto& store = *app->bridge().channels();
  // No data is left pending under the label of the web view that has gone.
  EXPECT_EQ(store.pending("main"), 0u);
  EXPECT_EQ(store.entries(), 1u) << "only the entry of the web view that has gone is dropped";
  EXPECT_EQ(store.pending("elsewhere"), 1u);
  EXPECT_FALSE(app->events().listens_on_window("kavrin://close-requested", "main"));
  EXPECT_TRUE(app->events().listens_on_window("kavrin://close-requested", "elsewhere"));
}

}  // namespace
}  // namespace kavrin
