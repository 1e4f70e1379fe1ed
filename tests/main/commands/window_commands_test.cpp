/*
 * Exercises the window and web view command families built over a WindowLayer. It uses a fake
 * window platform and desktop, a real loop thread and two real workers. The call helper wraps
 * arguments in an Invocation from the main web view and waits up to five seconds. The window
 * helper also drains the loop, so actions posted after the answer have taken effect before the
 * test checks state. Answers are compared as ordered JSON, so key order is checked too. The tests
 * cover answer shapes, label targeting, monitor lookup, maximize toggling, close handling and a
 * closed loop.
 */
#include "main/commands/window_commands.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "main/app/worker_pool.hpp"
#include "platform/fake/window_platform_fake.hpp"

namespace kavrin {
namespace {

// Ordered, so that the answers' key order is checked too.
using json = nlohmann::ordered_json;
using platform::FakeWindow;

// Each monitor is 1920x1080 with x starting at `left` and a work area 40 pixels shorter. Monitors
// made at 0 and 1920 therefore lie side by side.
platform::MonitorInfo screen(std::int32_t left, const char* name) {
  platform::MonitorInfo info;
  info.name = name;
  info.rect = {{left, 0}, {1920, 1080}};
  info.work_area = {{left, 0}, {1920, 1040}};
  return info;
}

// A window layer with the window "main" (web view "main") on two monitors; commands
// run on real workers and a real loop thread.
struct WindowCommandsTest : ::testing::Test {
  platform::ThreadEventLoop loop;
  platform::FakeWindowPlatform platform;
  platform::FakeDesktop& desktop = platform.fake_desktop;
  WebViewRegistry webviews;
  WindowRegistry windows;
  WorkerPool workers{2};
  std::shared_ptr<WindowLayer> layer;
  std::shared_ptr<FakeWindow> main_window;
  std::shared_ptr<WindowWebView> main_webview;
  CommandHandler window_commands;
  CommandHandler webview_commands;

  WindowCommandsTest() {
    desktop.monitor_list = {screen(0, "left"), screen(1920, "right")};
    layer = std::make_shared<WindowLayer>(
        platform, loop, webviews, windows,
        [this](std::function<void()> task) { workers.spawn(std::move(task)); });
    platform::FakeWindowState state;
    state.title = "Kavrin";
    state.decorated = false;
    state.position = {280, 90};
    state.size = {1360, 860};
    main_window = std::make_shared<FakeWindow>(state);
    main_webview = std::make_shared<WindowWebView>(
        "main", "main", loop,
        std::make_shared<platform::FakeNativeWebView>(platform::NativeWebViewOptions{}));
    add_window("main", main_window, main_webview);
    webviews.add(main_webview);
    window_commands = make_window_command_handler(layer);
    webview_commands = make_webview_command_handler(layer);
  }
  // Joining waits for spawned tasks before the fixture's members are destroyed.
  ~WindowCommandsTest() override { workers.join(); }

  void add_window(const std::string& label, std::shared_ptr<FakeWindow> native,
                  std::shared_ptr<WindowWebView> webview = nullptr) {
    auto window = std::make_shared<Window>(label, native, loop);
    if (webview) window->add_webview(std::move(webview));
    // add_window runs on the loop thread, and draining makes the window known to the layer before
    // any handler is built.
    loop.post([this, window] { layer->add_window(window); });
    loop.drain();
  }

  // The answer as JSON, or {"error": text}; {"unhandled": true} when the
  // family does not know the command.
  json call(const CommandHandler& family, const std::string& command, json args = json::object()) {
    auto answer = std::make_shared<std::promise<BridgeAnswer>>();
    auto future = answer->get_future();
    BridgeCall bridge_call;
    bridge_call.body = nlohmann::json::parse(args.dump());
    Invocation invocation(
        command, bridge_call, main_webview,
        Responder::make([answer](BridgeAnswer a) { answer->set_value(std::move(a)); }),
        std::make_shared<ChannelDataStore>());
    // The family answers false for a command it does not know, and no response is then awaited.
    if (!family(command, std::move(invocation))) return {{"unhandled", true}};
    if (future.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
      return {{"timeout", true}};
    auto result = future.get();
    if (auto* text = std::get_if<JsonText>(&result)) return json::parse(text->text);
    return {{"error", json::parse(std::get<BridgeFailure>(result).value.dump())}};
  }
  json window(const std::string& command, json args = json::object()) {
    auto answer = call(window_commands, command, std::move(args));
    loop.drain();  // actions take effect after the answer
    return answer;
  }
};

TEST_F(WindowCommandsTest, QueriesAnswerInTheirShapes) {
  // The answers match the state set in the fixture, position (280, 90) and size 1360x860.
  EXPECT_EQ(window("inner_position").dump(), R"({"x":280,"y":90})");
  EXPECT_EQ(window("outer_size").dump(), R"({"width":1360,"height":860})");
  EXPECT_EQ(window("is_decorated"), false);
  EXPECT_EQ(window("title"), "Kavrin");
  EXPECT_EQ(window("theme"), "light");
  EXPECT_EQ(window("get_all_windows"), json::array({"main"}));
  // The primary monitor is the first in the list, "left", reported with scale factor 1.0.
  EXPECT_EQ(
      window("primary_monitor").dump(),
      R"({"name":"left","size":{"width":1920,"height":1080},"position":{"x":0,"y":0},)"
      R"("workArea":{"position":{"x":0,"y":0},"size":{"width":1920,"height":1040}},"scaleFactor":1.0})");
  EXPECT_EQ(window("available_monitors").size(), 2u);
  desktop.cursor = {10.5, -3.25};
  // Fractional cursor values come back unrounded.
  EXPECT_EQ(window("cursor_position").dump(), R"({"x":10.5,"y":-3.25})");
}

TEST_F(WindowCommandsTest, LabelTargetsTheCallerOrTheNamedWindow) {
  platform::FakeWindowState other;
  other.title = "Settings";
  add_window("settings", std::make_shared<FakeWindow>(other));
  struct Case {
    json args;
    json answer;
  } cases[] = {
      {json::object(), "Kavrin"},
      {{{"label", nullptr}}, "Kavrin"},
      {{{"label", ""}}, "Kavrin"},
      {{{"label", "settings"}}, "Settings"},
      {{{"label", "nowhere"}}, {{"error", "window not found"}}},
      {{{"label", 5}},
       {{"error",
         "invalid args `label` for command `title`: invalid type: integer `5`, expected a "
         "string"}}},
  };
  // A missing, null or empty label all target the caller's window. A label that is not a string
  // gets a type error naming the command.
  for (const auto& c : cases) EXPECT_EQ(window("title", c.args), c.answer) << c.args.dump();
  // The settings window holds no web view, so its label finds no web view.
  EXPECT_EQ(call(webview_commands, "webview_size", {{"label", "settings"}}),
            json({{"error", "webview not found"}}));
}

TEST_F(WindowCommandsTest, MonitorFromPointReadsCoordinates) {
  // x = 2000.9 falls in 1920..3840, the right monitor. A point left of every monitor answers null.
  EXPECT_EQ(window("monitor_from_point", {{"x", 2000.9}, {"y", 5}})["name"], "right");
  EXPECT_EQ(window("monitor_from_point", {{"x", -1e12}, {"y", 5}}), nullptr);
  EXPECT_EQ(window("monitor_from_point", {{"x", 5}}),
            json({{"error", "command monitor_from_point missing required key y"}}));
  // screen_coordinate truncates toward zero (-7.9 gives -7), clamps to the int32 range (1e300
  // gives 2147483647) and maps NaN to 0.
  EXPECT_EQ(screen_coordinate(-7.9), -7);
  EXPECT_EQ(screen_coordinate(1e300), 2147483647);
  EXPECT_EQ(screen_coordinate(std::nan("")), 0);
}

TEST_F(WindowCommandsTest, ActionsAnswerNullAndTakeEffect) {
  EXPECT_EQ(window("minimize"), nullptr);
  EXPECT_EQ(window("is_minimized"), true);
  EXPECT_EQ(window("unminimize"), nullptr);
  EXPECT_EQ(window("is_minimized"), false);
  EXPECT_EQ(window("start_dragging"), nullptr);
  // start_dragging leaves no state to query, so the fake's call log shows that it reached the
  // window.
  EXPECT_EQ(main_window->calls().back(), "start_dragging");
}

// Even with resizing and maximizing both disabled, toggle_maximize flips the maximized flag.
TEST_F(WindowCommandsTest, ToggleMaximizeConsultsOnlyTheMaximizedState) {
  main_window->update([](auto& s) {
    s.resizable = false;
    s.maximizable = false;
  });
  EXPECT_EQ(window("toggle_maximize"), nullptr);
  EXPECT_TRUE(main_window->snapshot().maximized);
  EXPECT_EQ(window("toggle_maximize"), nullptr);
  EXPECT_FALSE(main_window->snapshot().maximized);
}

// A window that is not resizable is never changed. One that is resizable but not maximizable can
// only be restored. Only one with both flags set toggles both ways.
TEST_F(WindowCommandsTest, InternalToggleMaximizeHonoursResizableAndMaximizable) {
  struct Case {
    bool resizable, maximizable, maximized;
    bool after;
  } cases[] = {
      {false, true, true, true},  // not resizable: nothing, even when maximised
      {false, true, false, false}, {true, false, true, false},  // restores, but never maximises
      {true, false, false, false}, {true, true, false, true},  {true, true, true, false},
  };
  for (const auto& c : cases) {
    main_window->update([&](auto& s) {
      s.resizable = c.resizable;
      s.maximizable = c.maximizable;
      s.maximized = c.maximized;
    });
    EXPECT_EQ(window("internal_toggle_maximize"), nullptr);
    EXPECT_EQ(main_window->snapshot().maximized, c.after)
        << c.resizable << c.maximizable << c.maximized;
  }
}

TEST_F(WindowCommandsTest, UnhandledCommandsAreLeftToTheBridge) {
  for (const char* command : {"activity_name", "scene_identifier", "destroy", "set_title"})
    EXPECT_EQ(window(command), json({{"unhandled", true}})) << command;
  // The web view family leaves this command to the bridge as well.
  EXPECT_EQ(call(webview_commands, "internal_toggle_devtools"), json({{"unhandled", true}}));
}

TEST_F(WindowCommandsTest, WebViewCommands) {
  EXPECT_EQ(call(webview_commands, "get_all_webviews").dump(),
            R"([{"windowLabel":"main","label":"main"}])");
  EXPECT_EQ(call(webview_commands, "webview_size", {{"label", ""}}).dump(),
            R"({"width":1360,"height":860})");
  // The web view fills its window, at (0, 0) and with the window's 1360x860 size.
  EXPECT_EQ(call(webview_commands, "webview_position").dump(), R"({"x":0,"y":0})");
}

TEST_F(WindowCommandsTest, CloseIsCancelledWhileThePageListens) {
  std::vector<std::string> emitted;
  bool listening = true;
  // The first hook tells whether the page listens for an event on a label, and the second receives
  // emitted events.
  layer->set_event_hooks(
      {[&](std::string_view event, std::string_view label) {
         return listening && event == close_requested_event && label == "main";
       },
       [&](std::string_view event, std::string_view label, const nlohmann::json& payload) {
         emitted.push_back(std::string(event) + " " + std::string(label) + " " + payload.dump());
       },
       {}});
  // While the page listens for close requests on "main", close only emits the event with a null
  // payload and leaves the window alive.
  EXPECT_EQ(window("close"), nullptr);
  EXPECT_FALSE(main_window->destroyed());
  EXPECT_EQ(emitted, std::vector<std::string>{"kavrin://close-requested main null"});
  EXPECT_EQ(loop.exit_requests(), 0);

  listening = false;
  // With no listener, close destroys the window and removes it from the layer and its web view
  // from the registry.
  EXPECT_EQ(window("close"), nullptr);
  EXPECT_TRUE(main_window->destroyed());
  EXPECT_EQ(layer->windows().find("main"), nullptr);
  EXPECT_EQ(webviews.find("main"), nullptr);
  // The exit request is counted once here, and the earlier close that was turned into an event
  // requested none.
  EXPECT_EQ(loop.exit_requests(), 1);  // the last window has gone
}

TEST_F(WindowCommandsTest, ClosedLoopGivesARuntimeError) {
  // After the loop is closed, queries, actions and the internal toggle all answer with the same
  // runtime error.
  loop.close();
  json error = {{"error", "runtime error: event loop closed"}};
  EXPECT_EQ(window("is_maximized"), error);
  EXPECT_EQ(window("minimize"), error);
  EXPECT_EQ(window("internal_toggle_maximize"), error);
  // Scripts for the page are refused the same way.
  EXPECT_FALSE(main_webview->evaluate_script("1"));
}

}  // namespace
}  // namespace kavrin
