// The bridge under load in the real web view: ten thousand calls at once over
// each transport, each answered exactly once, and nothing left behind in the
// application; large channel messages fetched over the scheme transport intact.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "support/app_tables.hpp"
#include "support/bridge_watch.hpp"
#include "support/page_server.hpp"
#include "support/virtual_display.hpp"
#include "support/window_app.hpp"

namespace kavrin::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// This value replaces every `__CALLS__` in the script and is the count each transport's report
// must reach.
constexpr int calls = 10000;

// After bridge_watch_script: a second answer to a call lands in `stray`.
// `flood` issues the calls at once and waits for all.
constexpr const char* load_script = R"js(
async function flood(n) {
  const start = performance.now()
  const answers = await Promise.all(Array.from({ length: n }, () => outcome(K.invoke('plugin:app|version'))))
  const ms = performance.now() - start
  await sleep(1000)
  const wrong = answers.filter((a) => a.ok !== '1.5.0')
  return { answered: answers.length, right: answers.length - wrong.length, wrong: wrong.slice(0, 3), stray: stray.length, ms }
}
await report('scheme', await flood(__CALLS__))

  const records = []
  const id = K.transformCallback((r) => records.push(r))
  const sent = await outcome(K.invoke('plugin:e2e|large', { onEvent: '__CHANNEL__:' + id }))
  // The end record comes first: the two large messages are still being fetched.
  await until(() => records.length >= 3, 10000)
  records.sort((a, b) => a.index - b.index)
  await report('large', { sent, errors, records: records.map((r) =>
    r.message instanceof ArrayBuffer ? { index: r.index, bytes: Array.from(new Uint8Array(r.message)) } : r) })

  // From here on the scheme transport fails, and every call is a posted message.
  window.fetch = () => Promise.reject(new TypeError('the scheme transport is off for this test'))
  await report('post-message', await flood(__CALLS__))
await report('done', true)
)js";

std::string load_page() {
  std::string script = std::string(bridge_watch_script) + load_script;
  // Each search starts again from the front. 9 is the length of "__CALLS__", and the digits put in
  // its place never contain the token, so the loop ends after both occurrences are replaced.
  for (auto at = script.find("__CALLS__"); at != std::string::npos; at = script.find("__CALLS__"))
    script.replace(at, 9, std::to_string(calls));
  return test_page(script);
}

// Well over both channel limits, with text that is not plain ASCII.
json large_json() {
  // The fragment repeats until the text is at least 20000 bytes. Each Cyrillic letter takes two
  // UTF-8 bytes, and the quotes and backslash must be escaped in JSON, so both the size and the
  // encoding are exercised.
  std::string text;
  while (text.size() < 20000) text += "kavrin \u0451\u043b\u043a\u0430 \"0123456789\" \\ ";
  return json{{"text", text}};
}
// 4096 bytes of `i * 7` wrapped to 8 bits; for example, i = 37 gives 259, stored as 3. Because 7
// and 256 share no factor, every byte value appears in each run of 256.
Bytes large_bytes() {
  Bytes bytes(4096);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  return bytes;
}

// The plugin answers only "large" and returns false for any other command, leaving it unhandled
// here.
Plugin large_plugin() {
  Plugin plugin;
  plugin.name = "e2e";
  plugin.commands = [](std::string_view command, Invocation invocation) {
    if (command != "large") return false;
    auto channel = invocation.channel_arg("onEvent");
    // The comma expression rejects the call and still returns true, because the command was
    // handled.
    if (!channel) return invocation.reject(channel.error()), true;
    // Both sends are attempted even if the first one fails. The call resolves true only when both
    // succeed, which is the page's expected `{ ok: true }`.
    auto json_sent = channel->send_json(large_json());
    auto bytes_sent = channel->send(large_bytes());
    invocation.resolve(json(json_sent.ok() && bytes_sent.ok()));
    return true;
  };
  return plugin;
}

TEST(LoadEndToEnd, TenThousandCallsAtOnceOverEachTransport) {
  VirtualDisplay desktop;
  desktop.export_to_process();
  fresh_data_home("e2e-load-data");

  PageServer server([](int) { return load_page(); });
  ASSERT_GT(server.port(), 0);
  Reports& reports = server.reports();

  // The local grant lets the page call `plugin:e2e|large`; without it, the channel test would be
  // refused.
  auto app = build_window_app({.service = server.url(),
                               .identifier = "app.kavrin.e2e-load",
                               .plugins = {large_plugin()},
                               .local_grants = {"plugin:e2e|large"}});
  ASSERT_TRUE(app) << app.error();
  json after_scheme, after_all;
  // The app tables are snapshotted after the scheme flood and channel test ("large") and again
  // after "done" plus 500 ms of settling. A timed-out wait leaves that snapshot as JSON null,
  // which then fails the comparison with the empty tables.
  std::thread driver([&] {
    if (reports.wait("large", 300s)) after_scheme = app_tables(**app);
    if (reports.wait("done", 300s)) {
      std::this_thread::sleep_for(500ms);
      after_all = app_tables(**app);
    }
    (*app)->post_exit_request(0);
  });
  int code = run_event_loop(*app);
  driver.join();

  EXPECT_EQ(code, 0);
  EXPECT_EQ(reports.get("page-error"), json("<not reported>"));
  // The defaults are chosen so that a missing field fails: 0 can never equal `calls`, and -1 can
  // never equal 0 stray answers.
  for (const char* transport : {"scheme", "post-message"}) {
    json result = reports.get(transport);
    EXPECT_EQ(result.value("answered", 0), calls) << transport << ": " << result;
    EXPECT_EQ(result.value("right", 0), calls) << transport << ": " << result;
    EXPECT_EQ(result.value("stray", -1), 0) << transport << ": " << result;
    std::printf("[ load ] %d calls of plugin:app|version over the %s transport: %.0f ms\n", calls,
                transport, result.value("ms", -1.0));
  }

  json large = reports.get("large");
  EXPECT_EQ(large["sent"], json({{"ok", true}})) << large.dump().substr(0, 400);
  // The expected bytes are rebuilt from the same generator as a JSON number array, which is how
  // the page reports an ArrayBuffer.
  json bytes = json::array();
  for (auto byte : large_bytes()) bytes.push_back(byte);
  // The records are sorted by index on the page: 0 is the JSON message, 1 the raw bytes and 2 the
  // end record.
  json expected =
      json::array({json{{"message", large_json()}, {"index", 0}},
                   json{{"index", 1}, {"bytes", bytes}}, json{{"end", true}, {"index", 2}}});
  // This uses `==` inside EXPECT_TRUE with a dump cut to 400 characters, so a failure prints a
  // short excerpt instead of the whole 20000-byte text.
  EXPECT_TRUE(large["records"] == expected) << large.dump().substr(0, 400);
  EXPECT_EQ(large["errors"], json::array());

  // Matching the empty tables after each phase shows that no call or channel left an entry behind
  // in the application.
  EXPECT_EQ(after_scheme, empty_app_tables());
  EXPECT_EQ(after_all, empty_app_tables());
}

}  // namespace
}  // namespace kavrin::testing
