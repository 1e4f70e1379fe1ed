// The real window and web view on a private desktop: a page served from a
// loopback server drives the bridge and reports each result back.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/page_server.hpp"
#include "support/virtual_display.hpp"
#include "support/window_app.hpp"
#include "test_paths.hpp"

namespace kavrin::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// The drag region sits at the top of the page, where drag() presses.
constexpr const char* drag_bar =
    R"html(<div id="bar" data-kavrin-drag-region style="height:80px;background:#2a6a4f;color:#fff;padding:24px">Kavrin window test</div>)html";

// Checks the bridge in steps, each reported by name: a scheme call, refused and unknown commands,
// a forged key and a channel. Then comes a drag that the test thread performs after drag-ready,
// followed by minimise, maximise and close. Last is a call over posted messages once fetch is made
// to reject. The drag step waits up to ten seconds for outer_position to change, so the test
// thread must drag within that time.
constexpr const char* window_script = R"js(
  await report('scheme', await outcome(K.invoke('plugin:window|is_decorated')))
  await report('acl', await outcome(K.invoke('plugin:window|destroy')))
  await report('missing', await outcome(K.invoke('plugin:autostart|is_enabled')))
  const forged = send('ipc://localhost/' + encodeURIComponent('plugin:window|is_decorated'), {
    method: 'POST', body: '{}',
    headers: { 'Content-Type': 'application/json', 'Kavrin-Invoke-Key': 'AAAAAAAAAAAAAAAAAAAA',
               'Kavrin-Callback': '1', 'Kavrin-Error': '2' }
  }).then(() => 'answered', () => 'failed')
  await report('forged', await Promise.race([forged, sleep(1500).then(() => 'no answer')]))

  const records = []
  const id = K.transformCallback((r) => records.push(r))
  const streamed = await outcome(K.invoke('plugin:e2e|stream', { onEvent: '__CHANNEL__:' + id }))
  await until(() => records.some((r) => r.end), 3000)
  await report('channel', { streamed, records })

  const before = await K.invoke('plugin:window|outer_position')
  await report('drag-ready', await K.invoke('plugin:window|inner_position'))
  const after = await until(async () => {
    const p = await K.invoke('plugin:window|outer_position')
    return (p.x !== before.x || p.y !== before.y) && p
  }, 10000)
  await report('dragged', { before, after })

  await K.invoke('plugin:window|minimize')
  await report('minimized', await until(() => K.invoke('plugin:window|is_minimized'), 3000))
  await K.invoke('plugin:window|unminimize')
  await until(async () => !(await K.invoke('plugin:window|is_minimized')), 3000)
  await K.invoke('plugin:window|toggle_maximize')
  await report('maximized', await until(() => K.invoke('plugin:window|is_maximized'), 3000))
  await K.invoke('plugin:window|toggle_maximize')
  await until(async () => !(await K.invoke('plugin:window|is_maximized')), 3000)

  let heard = false
  await window.__KAVRIN__.event.listen('kavrin://close-requested', () => { heard = true },
                                       { target: { kind: 'Window', label: 'main' } })
  const closed = await outcome(K.invoke('plugin:window|close'))
  await until(() => heard, 3000)
  await sleep(300)
  await report('close', { closed, heard, visible: await K.invoke('plugin:window|is_visible') })

  // From here on the scheme transport fails, and calls go over the posted messages.
  window.fetch = () => Promise.reject(new TypeError('the scheme transport is off for this test'))
  await report('post-message', await outcome(K.invoke('plugin:window|title')))
  await report('done', true)
)js";

// Polls up to 100 times at 50 ms, about five seconds, for the tool to exit, then passes it to
// end_process whether or not it has exited.
void run_tool(const std::vector<std::string>& argv, const VirtualDisplay& desktop) {
  pid_t pid = spawn_process(argv, desktop.environment());
  int status = 0;
  for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(50ms);
  end_process(pid);
}

// A press in the drag region, then a move with the button held: the window follows.
void drag(const VirtualDisplay& desktop, const json& inner) {
  // 300 and 40 past the page's inner position lands inside the drag bar at the top of the page,
  // which is at least 80 pixels high.
  int x = inner["x"].get<int>() + 300, y = inner["y"].get<int>() + 40;
  run_tool({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}, desktop);
  run_tool({"xdotool", "mousedown", "1"}, desktop);
  std::this_thread::sleep_for(400ms);
  // Five steps of 20 right and 12 down move the pointer 100 by 60 in all.
  for (int step = 1; step <= 5; ++step) {
    run_tool({"xdotool", "mousemove", std::to_string(x + step * 20), std::to_string(y + step * 12)},
             desktop);
    std::this_thread::sleep_for(60ms);
  }
  run_tool({"xdotool", "mouseup", "1"}, desktop);
}

Plugin stream_plugin() {
  Plugin plugin;
  plugin.name = "e2e";
  plugin.commands = [](std::string_view command, Invocation invocation) {
    if (command != "stream") return false;
    auto channel = invocation.channel_arg("onEvent");
    if (!channel) {
      invocation.reject(channel.error());
      return true;
    }
    // Three messages make records 0 to 2; resolving then ends the channel, which the page sees as
    // record 3 with end set.
    for (int i = 1; i <= 3; ++i) (void)channel->send_json(json{{"n", i}});
    invocation.resolve(json("streamed"));
    return true;  // the channel goes here, which ends it for the page
  };
  return plugin;
}

// The driver thread drags when the page asks, waits for done, takes a screenshot and asks the loop
// to exit; run_event_loop returns only after that.
TEST(WindowEndToEnd, ThePageDrivesTheRealWindowOverTheBridge) {
  VirtualDisplay desktop;
  desktop.export_to_process();
  auto data_home = fresh_data_home("e2e-window-data");

  PageServer server([](int) { return test_page(window_script, drag_bar); });
  ASSERT_GT(server.port(), 0);
  Reports& reports = server.reports();

  auto app = build_window_app({.service = server.url(),
                               .identifier = "app.kavrin.e2e",
                               .plugins = {stream_plugin()},
                               .local_grants = {"plugin:e2e|stream"}});
  ASSERT_TRUE(app) << app.error();

  auto screenshot = std::filesystem::path(KAVRIN_BINARY_DIR) / "screenshots" / "window.png";
  std::filesystem::create_directories(screenshot.parent_path());
  std::thread driver([&] {
    // Without a drag-ready report the drag is skipped.
    if (auto inner = reports.wait("drag-ready", 60s)) drag(desktop, *inner);
    reports.wait("done", 60s);
    // Taken after done, so the screenshot shows the window at the end of the script.
    desktop.screenshot(screenshot.string());
    (*app)->post_exit_request(0);
  });
  int code = run_event_loop(*app);
  driver.join();

  EXPECT_EQ(code, 0);
  EXPECT_EQ(reports.get("page-error"), json("<not reported>"));
  EXPECT_EQ(reports.get("scheme"), json({{"ok", false}}));
  EXPECT_EQ(reports.get("acl"),
            json({{"err", "Command plugin:window|destroy not allowed by ACL"}}));
  // No autostart plugin was added, so the call fails as an unknown plugin, not by the ACL.
  EXPECT_EQ(reports.get("missing"), json({{"err", "plugin autostart not found"}}));
  // No answer for a wrong key: the load fails without a status or a body.
  EXPECT_EQ(reports.get("forged"), "failed");
  json channel = reports.get("channel");
  EXPECT_EQ(channel["streamed"], json({{"ok", "streamed"}})) << channel;
  EXPECT_EQ(channel["records"],
            json::parse(R"([{"message":{"n":1},"index":0},{"message":{"n":2},"index":1},)"
                        R"({"message":{"n":3},"index":2},{"end":true,"index":3}])"))
      << channel;
  json dragged = reports.get("dragged");
  // Only that the outer position moved is checked, not by how much.
  EXPECT_FALSE(dragged["after"].is_null()) << dragged;
  EXPECT_EQ(reports.get("minimized"), true);
  EXPECT_EQ(reports.get("maximized"), true);
  // close answers null and emits close-requested, but the window stays visible.
  EXPECT_EQ(reports.get("close"),
            json({{"closed", {{"ok", nullptr}}}, {"heard", true}, {"visible", true}}));
  // Answered over posted messages, as fetch rejects from that step on.
  EXPECT_EQ(reports.get("post-message"), json({{"ok", "Kavrin"}}));
  EXPECT_TRUE(std::filesystem::exists(screenshot));
  // The data folder is named by the identifier under the fresh data home.
  EXPECT_TRUE(std::filesystem::is_directory(data_home / "app.kavrin.e2e"));
}

}  // namespace
}  // namespace kavrin::testing
