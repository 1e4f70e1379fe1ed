// The real window and web view on a private desktop: a page served from a
// loopback server drives the bridge and reports each result back.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "context/window_pattern.hpp"
#include "main/bridge/invoke_key.hpp"
#include "main/bridge/page_scripts.hpp"
#include "main/shell/app.hpp"
#include "main/window/native_window_factory.hpp"
#include "support/virtual_display.hpp"

namespace kavrin::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* test_page = R"html(<!doctype html>
<html><head><title>e2e</title></head>
<body style="margin:0;font:16px sans-serif">
<div id="bar" data-kavrin-drag-region style="height:80px;background:#2a6a4f;color:#fff;padding:24px">Kavrin window test</div>
<p style="padding:24px">The page drives the bridge.</p>
<script>
const K = window.__KAVRIN_INTERNALS__
const send = window.fetch.bind(window)
const report = (name, value) => send('/report', { method: 'POST', body: JSON.stringify({ name, value }) })
const outcome = (p) => p.then((ok) => ({ ok }), (err) => ({ err }))
const sleep = (ms) => new Promise((r) => setTimeout(r, ms))
async function until(check, ms) {
  const end = Date.now() + ms
  while (Date.now() < end) {
    const v = await check()
    if (v) return v
    await sleep(100)
  }
  return null
}
;(async () => {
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
})().catch((e) => report('page-error', String(e)))
</script></body></html>)html";

// Results reported by the page, by name.
class Reports {
 public:
  void add(const std::string& name, json value) {
    std::lock_guard lock(mutex_);
    values_[name] = std::move(value);
    changed_.notify_all();
  }
  std::optional<json> wait(const std::string& name, std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, limit, [&] { return values_.contains(name) || values_.contains("page-error"); }))
      return std::nullopt;
    auto found = values_.find(name);
    return found == values_.end() ? std::nullopt : std::optional(found->second);
  }
  json get(const std::string& name) {
    std::lock_guard lock(mutex_);
    auto found = values_.find(name);
    return found == values_.end() ? json("<not reported>") : found->second;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, json> values_;
};

// A loopback HTTP/1.1 server for the test page: GET / gives the page, POST
// /report hands the body to `on_report`. One request per connection.
class PageServer {
 public:
  explicit PageServer(std::function<void(const std::string&)> on_report) : on_report_(std::move(on_report)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(listener_, 16) == 0 &&
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~PageServer() {
    stopping_ = true;
    thread_.join();
    close(listener_);
  }
  int port() const { return port_; }

 private:
  void serve() {
    while (!stopping_) {
      pollfd ready{listener_, POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) answer(client);
    }
  }
  void answer(int client) {
    timeval limit{5, 0};
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string request;
    char buffer[8192];
    std::size_t header_end = std::string::npos, wanted = 0;
    while (true) {
      ssize_t got = recv(client, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      request.append(buffer, static_cast<std::size_t>(got));
      if (header_end == std::string::npos && (header_end = request.find("\r\n\r\n")) != std::string::npos) {
        auto at = request.find("Content-Length:");
        if (at == std::string::npos) at = request.find("content-length:");
        wanted = at == std::string::npos || at > header_end ? 0 : std::stoul(request.substr(at + 15));
      }
      if (header_end != std::string::npos && request.size() >= header_end + 4 + wanted) break;
    }
    std::string body = "{}", type = "application/json";
    if (request.starts_with("GET / ")) {
      body = test_page;
      type = "text/html";
    } else if (request.starts_with("POST /report ") && header_end != std::string::npos) {
      on_report_(request.substr(header_end + 4, wanted));
    }
    std::string response = "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    (void)send(client, response.data(), response.size(), MSG_NOSIGNAL);
    close(client);
  }

  std::function<void(const std::string&)> on_report_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

void run_tool(const std::vector<std::string>& argv, const VirtualDisplay& desktop) {
  pid_t pid = spawn_process(argv, desktop.environment());
  int status = 0;
  for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i) std::this_thread::sleep_for(50ms);
  end_process(pid);
}

// A press in the drag region, then a move with the button held: the window follows.
void drag(const VirtualDisplay& desktop, const json& inner) {
  int x = inner["x"].get<int>() + 300, y = inner["y"].get<int>() + 40;
  run_tool({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}, desktop);
  run_tool({"xdotool", "mousedown", "1"}, desktop);
  std::this_thread::sleep_for(400ms);
  for (int step = 1; step <= 5; ++step) {
    run_tool({"xdotool", "mousemove", std::to_string(x + step * 20), std::to_string(y + step * 12)}, desktop);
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
    for (int i = 1; i <= 3; ++i) (void)channel->send_json(json{{"n", i}});
    invocation.resolve(json("streamed"));
    return true;  // the channel goes here, which ends it for the page
  };
  return plugin;
}

TEST(WindowEndToEnd, ThePageDrivesTheRealWindowOverTheBridge) {
  VirtualDisplay desktop;
  desktop.export_to_process();
  auto data_home = std::filesystem::path(KAVRIN_BINARY_DIR) / "e2e-window-data";
  std::filesystem::remove_all(data_home);
  setenv("XDG_DATA_HOME", data_home.c_str(), 1);

  Reports reports;
  PageServer server([&](const std::string& text) {
    auto body = json::parse(text, nullptr, false);
    if (body.is_object()) reports.add(body.value("name", ""), body.value("value", json()));
  });
  int port = server.port();
  ASSERT_GT(port, 0);

  BuildSettings settings = compiled_build_settings();
  std::string service = "http://127.0.0.1:" + std::to_string(port) + "/";
  settings.service_url = service;
  settings.identifier = "app.kavrin.e2e";
  AppContext context = build_app_context(AssetTable{}, settings);
  GrantList stream_grant{std::make_shared<Grant>(Grant{std::nullopt, {*compile_window_pattern("main")}, {}, LocalContext{}})};
  (void)insert_grant(context.grant_table, "plugin:e2e|stream", std::move(stream_grant));

  std::string key = make_invoke_key();
  AppBuilder builder(key, fill_bridge_init_script(Platform::linux, key));
  builder.add_plugin(stream_plugin());
  builder.window_factory(make_native_window_factory());
  builder.launch_arguments({"kavrin-e2e"});
  auto app = build_app(std::move(builder), std::move(context));
  ASSERT_TRUE(app) << app.error();

  auto screenshot = std::filesystem::path(KAVRIN_BINARY_DIR) / "screenshots" / "window.png";
  std::filesystem::create_directories(screenshot.parent_path());
  std::thread driver([&] {
    if (auto inner = reports.wait("drag-ready", 60s)) drag(desktop, *inner);
    reports.wait("done", 60s);
    desktop.screenshot(screenshot.string());
    (*app)->post_exit_request(0);
  });
  int code = run_event_loop(*app);
  driver.join();

  EXPECT_EQ(code, 0);
  EXPECT_EQ(reports.get("page-error"), json("<not reported>"));
  EXPECT_EQ(reports.get("scheme"), json({{"ok", false}}));
  EXPECT_EQ(reports.get("acl"), json({{"err", "Command plugin:window|destroy not allowed by ACL"}}));
  EXPECT_EQ(reports.get("missing"), json({{"err", "plugin autostart not found"}}));
  EXPECT_EQ(reports.get("forged"), "no answer");
  json channel = reports.get("channel");
  EXPECT_EQ(channel["streamed"], json({{"ok", "streamed"}})) << channel;
  EXPECT_EQ(channel["records"], json::parse(R"([{"message":{"n":1},"index":0},{"message":{"n":2},"index":1},)"
                                            R"({"message":{"n":3},"index":2},{"end":true,"index":3}])"))
      << channel;
  json dragged = reports.get("dragged");
  EXPECT_FALSE(dragged["after"].is_null()) << dragged;
  EXPECT_EQ(reports.get("minimized"), true);
  EXPECT_EQ(reports.get("maximized"), true);
  EXPECT_EQ(reports.get("close"), json({{"closed", {{"ok", nullptr}}}, {"heard", true}, {"visible", true}}));
  EXPECT_EQ(reports.get("post-message"), json({{"ok", "Kavrin"}}));
  EXPECT_TRUE(std::filesystem::exists(screenshot));
  EXPECT_TRUE(std::filesystem::is_directory(data_home / "app.kavrin.e2e"));
}

}  // namespace
}  // namespace kavrin::testing
