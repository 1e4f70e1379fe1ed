#include "main/app/app.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "main/app_fixture.hpp"
#include "main/commands/core_commands.hpp"
#include "main/fake_webview.hpp"
#include "platform/fake/window_fake.hpp"

namespace kavrin {
namespace {

using testing::AppFixture;
using testing::FakeWebView;

struct Trace {
  std::vector<std::string> lines;
};

// A native window that traces when it is hidden, and on which thread.
class TracedWindow : public platform::FakeWindow {
 public:
  TracedWindow(std::string label, Trace& trace, platform::EventLoop& loop)
      : label_(std::move(label)), trace_(trace), loop_(loop) {}
  void hide() override {
    trace_.lines.push_back("hide " + label_ + (loop_.is_loop_thread() ? "" : " off the loop's thread"));
    FakeWindow::hide();
  }

 private:
  std::string label_;
  Trace& trace_;
  platform::EventLoop& loop_;
};

class FakeFactory : public WindowFactory {
 public:
  explicit FakeFactory(Trace& trace) : trace_(trace) {}
  Result<void> create_window(App& app, const WindowSettings& settings) override {
    trace_.lines.push_back("create " + settings.label);
    auto native = std::make_shared<TracedWindow>(settings.label, trace_, app.loop());
    app.windows().add(std::make_shared<Window>(settings.label, native, app.loop()));
    // The factory keeps the web views alive; the registry only refers to them.
    webviews_.push_back(std::make_shared<FakeWebView>(settings.label, settings.label));
    app.webviews().add(webviews_.back());
    return {};
  }

 private:
  Trace& trace_;
  std::vector<std::shared_ptr<FakeWebView>> webviews_;
};

Plugin named(std::string name) {
  Plugin plugin;
  plugin.name = std::move(name);
  return plugin;
}

struct Counted : Resource {
  explicit Counted(int& alive) : alive(alive) { ++alive; }
  ~Counted() override { --alive; }
  int& alive;
};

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

TEST(RunEventLoop, CreatesTheWindowsOnReadyAndCleansUpAfterTheExitHooks) {
  Trace trace;
  int alive = 0;
  AppBuilder builder("0123456789abcdefghij", "");
  builder.core_plugins(make_core_plugins);
  builder.window_factory(std::make_shared<FakeFactory>(trace));
  Plugin hooks = named("hooks");
  hooks.on_event = [&](App& app, const RunEvent& event) {
    switch (event.kind) {
      case RunEventKind::ready:
        trace.lines.push_back("ready, windows: " + std::to_string(app.windows().all().size()));
        app.resources().add(std::make_shared<Counted>(alive));
        app.windows().find("main")->resources().add(std::make_shared<Counted>(alive));
        app.webviews().find("main")->resources().add(std::make_shared<Counted>(alive));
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
  auto built = build_app(std::move(builder), build_app_context(AssetTable()));
  ASSERT_TRUE(built) << built.error();
  auto app = std::move(built).value();

  EXPECT_EQ(run_event_loop(app), 7);
  EXPECT_EQ(trace.lines, (std::vector<std::string>{"create main", "ready, windows: 1",
                                                   "exit requested 7", "exit 7, resources alive 3",
                                                   "hide main"}));
  EXPECT_EQ(alive, 0);
  EXPECT_TRUE(app->setup_done());
  // The loop has ended: nothing can reach it any more.
  EXPECT_FALSE(app->post_exit_request(0));
}

TEST(RunEventLoop, SkipsWindowsThatAreNotToBeCreated) {
  Trace trace;
  AppBuilder builder("0123456789abcdefghij", "");
  builder.core_plugins(make_core_plugins);
  builder.window_factory(std::make_shared<FakeFactory>(trace));
  Plugin quit = named("quit");
  quit.on_event = [](App& app, const RunEvent& event) {
    if (event.kind == RunEventKind::ready) (void)app.post_exit_request(0);
  };
  builder.add_plugin(std::move(quit));
  AppContext context = build_app_context(AssetTable());
  WindowSettings second = context.settings.app.window_settings.at(0);
  second.label = "second";
  context.settings.app.window_settings.push_back(second);
  second.label = "hidden";
  second.create = false;
  context.settings.app.window_settings.push_back(second);
  auto built = build_app(std::move(builder), std::move(context));
  ASSERT_TRUE(built) << built.error();
  EXPECT_EQ(run_event_loop(*built), 0);
  EXPECT_EQ(trace.lines, (std::vector<std::string>{"create main", "create second", "hide main",
                                                   "hide second"}));
}

TEST(ExitCleanup, FromAWorkerHidesTheWindowsOnTheLoopsThreadBeforeItReturns) {
  Trace trace;
  std::thread worker;
  AppBuilder builder("0123456789abcdefghij", "");
  builder.core_plugins(make_core_plugins);
  builder.window_factory(std::make_shared<FakeFactory>(trace));
  Plugin installer = named("installer");
  // As the installer launch does: the clean-up on a worker, then the launch.
  installer.on_event = [&](App& app, const RunEvent& event) {
    if (event.kind != RunEventKind::ready) return;
    worker = std::thread([&app, &trace] {
      app.exit_cleanup();
      trace.lines.push_back("cleanup returned");
      (void)app.post_exit_request(0);
    });
  };
  builder.add_plugin(std::move(installer));
  auto built = build_app(std::move(builder), build_app_context(AssetTable()));
  ASSERT_TRUE(built) << built.error();
  EXPECT_EQ(run_event_loop(*built), 0);
  worker.join();
  // The last line is the exit event's own clean-up.
  EXPECT_EQ(trace.lines, (std::vector<std::string>{"create main", "hide main", "cleanup returned",
                                                   "hide main"}));
}

}  // namespace
}  // namespace kavrin
