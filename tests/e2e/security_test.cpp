// The bridge's guards in the real web view: a page of another origin calls
// nothing; strings from the page come back as data and never run; the invoke
// key shows in no answer, error text or stderr line; the data folder is
// private to the user.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "support/page_server.hpp"
#include "support/virtual_display.hpp"
#include "support/window_app.hpp"
#include "test_paths.hpp"

namespace kavrin::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Text that breaks out of a script, a JS string or an HTML script element if
// any of them is pasted in place of JSON; each breakout sets the canary.
constexpr const char* hostile_js = R"js(
const hostile = "\"'\\\\ \u2028 \u2029 <\/script><script>window.__canary = 1<\/script> " +
  "'); window.__canary = 2; ('" + " \"); window.__canary = 3; //" + " `${window.__canary = 4}` " +
  "\\'); window.__canary = 5; //" + " }); window.__canary = 6; ({"
)js";

// Runs the echo round trips over the scheme transport, then the forged calls, then makes fetch
// reject so the same round trips must go over posted messages. console.error is replaced up front
// so the bridge's errors written there are kept for the report. The report is sent before the page
// moves to __OTHER__, which the test replaces with the other server's address, so the other-origin
// page loads only after the service results are in.
constexpr const char* service_script = R"js(
const errors = []
console.error = (...args) => errors.push(args.map(String).join(' '))
async function roundTrips() {
  let heard = null
  await window.__KAVRIN__.event.listen('e2e-echo', (e) => { heard = e.payload })
  await window.__KAVRIN__.event.emit('e2e-echo', { text: hostile })
  await until(() => heard, 5000)
  const records = []
  const id = K.transformCallback((r) => records.push(r))
  const answer = await outcome(K.invoke('plugin:e2e|echo', { text: hostile, onEvent: '__CHANNEL__:' + id }))
  const wrapped = await outcome(K.invoke('plugin:e2e|echo', { text: hostile, wrap: true }))
  await until(() => records.length >= 3, 5000)
  records.sort((a, b) => a.index - b.index)
  return { heard, answer, wrapped, records }
}
const raw = (headers, body = '{}') =>
  send('ipc://localhost/' + encodeURIComponent('plugin:app|version'), { method: 'POST', body, headers })
    .then((r) => r.text(), (e) => 'failed: ' + e)
const noAnswer = (p) => Promise.race([p, sleep(1500).then(() => 'no answer')])
function posted(message) {
  return noAnswer(new Promise((resolve) => {
    message.callback = K.transformCallback((v) => resolve({ ok: v }), true)
    message.error = K.transformCallback((v) => resolve({ err: v }), true)
    window.ipc.postMessage(JSON.stringify(message))
  }))
}
async function forged() {
  const json = 'application/json'
  const texts = [
    await noAnswer(raw({ 'Content-Type': json, 'Kavrin-Invoke-Key': 'AAAAAAAAAAAAAAAAAAAA', 'Kavrin-Callback': '1', 'Kavrin-Error': '2' })),
    await raw({ 'Content-Type': json, 'Kavrin-Callback': '1', 'Kavrin-Error': '2' }),
    await raw({ 'Content-Type': json, 'Kavrin-Invoke-Key': 'x', 'Kavrin-Callback': '1a', 'Kavrin-Error': '2' }),
    await raw({ 'Content-Type': 'text/plain', 'Kavrin-Invoke-Key': 'x', 'Kavrin-Callback': '1', 'Kavrin-Error': '2' }),
    await raw({ 'Content-Type': json, 'Kavrin-Invoke-Key': 'x', 'Kavrin-Callback': '1', 'Kavrin-Error': '2' }, '{"'),
    await outcome(K.invoke('plugin:window|destroy')),
    await outcome(K.invoke('plugin:nothing|here')),
    await outcome(K.invoke('no_such_command')),
    await outcome(K.invoke('plugin:__KAVRIN_CHANNEL__|fetch', null)),
    await outcome(K.invoke('plugin:__KAVRIN_CHANNEL__|fetch', null, { headers: { 'Kavrin-Channel-Id': '4000000000' } })),
    await outcome(K.invoke('plugin:e2e|echo', { text: 7 })),
    await posted({ cmd: 'plugin:app|version', payload: {}, __KAVRIN_INVOKE_KEY__: 'AAAAAAAAAAAAAAAAAAAA' }),
    await posted({ cmd: 'plugin:app|version', __KAVRIN_INVOKE_KEY__: 'AAAAAAAAAAAAAAAAAAAA' }),
  ]
  window.ipc.postMessage('{ not json')
  await sleep(500)
  return { texts, console: errors.slice() }
}
{
  const scheme = await roundTrips()
  const forgery = await forged()
  window.fetch = () => Promise.reject(new TypeError('the scheme transport is off for this test'))
  const postMessage = await roundTrips()
  await report('service', { hostile, scheme, postMessage, forgery, canary: window.__canary ?? null })
  location.href = '__OTHER__'
}
)js";

// A page of another origin in the same window: every call is refused.
constexpr const char* other_script = R"js(
{
  const scheme = await outcome(K.invoke('plugin:app|version'))
  window.fetch = () => Promise.reject(new TypeError('the scheme transport is off for this test'))
  const postMessage = await outcome(K.invoke('plugin:app|version'))
  await report('other-origin', { scheme, postMessage, origin: location.origin })
}
)js";

// Calls whose argument nests 100,000 levels deep, written by hand with the
// invoke key that the bridge puts on its own requests (a page's own
// JSON.stringify gives up long before that depth), then ordinary calls.
constexpr const char* nested_script = R"js(
{
  const realFetch = window.fetch
  let own = null
  window.fetch = (url, init) => { own = init.headers; return realFetch(url, init) }
  const before = await outcome(K.invoke('plugin:app|version'))
  window.fetch = realFetch
  const key = own['Kavrin-Invoke-Key']
  const deep = '{"a":'.repeat(100000) + '1' + '}'.repeat(100000)
  const body = '{"event":"e2e-deep","payload":' + deep + '}'
  const scheme = await send('ipc://localhost/' + encodeURIComponent('plugin:event|emit'), { method: 'POST', body, headers: own })
    .then(async (r) => ({ status: r.status, type: r.headers.get('Content-Type'), text: await r.text() }),
          (e) => 'failed: ' + e)
  const afterScheme = await outcome(K.invoke('plugin:app|version'))

  const errors = []
  console.error = (...args) => errors.push(args.map(String).join(' '))
  window.fetch = () => Promise.reject(new TypeError('the scheme transport is off for this test'))
  window.ipc.postMessage('{"cmd":"plugin:event|emit","callback":1,"error":2,"payload":' + body +
    ',"options":null,"__KAVRIN_INVOKE_KEY__":' + JSON.stringify(key) + '}')
  await until(() => errors.length > 0, 10000)
  const afterPost = await outcome(K.invoke('plugin:app|version'))
  await report('nested', { before, scheme, afterScheme, posted: errors, afterPost })
}
)js";

// Prefixes hostile_js, so every script on these pages can use the hostile string.
std::string page(const std::string& script) { return test_page(std::string(hostile_js) + script); }

// "echo": answers with the page's text (or {text} with wrap), and sends
// {text} on the channel once small and once large enough to be fetched.
Plugin echo_plugin() {
  Plugin plugin;
  plugin.name = "e2e";
  // Returning false tells the bridge the command is not this plugin's; true means it was handled,
  // whether resolved or rejected.
  plugin.commands = [](std::string_view command, Invocation invocation) {
    if (command != "echo") return false;
    auto text = invocation.arg<std::string>("text");
    // The comma operator discards what reject gives and returns true, so a missing or non-string
    // text is a handled, rejected call.
    if (!text) return invocation.reject(text.error()), true;
    auto channel = invocation.optional_arg<std::string>("onEvent");
    // The outer test is that the argument could be read, the inner that it was given; without
    // onEvent no channel is opened.
    if (channel && *channel) {
      auto events = invocation.channel_arg("onEvent");
      if (!events) return invocation.reject(events.error()), true;
      (void)events->send_json(json{{"text", *text}});
      (void)events->send_json(json{{"text", *text}, {"padding", std::string(9000, 'p')}});
    }
    auto wrap = invocation.optional_arg<bool>("wrap");
    // Only a wrap that was read and is true gives {text}; an absent, false or unreadable wrap
    // gives the bare string.
    if (wrap && *wrap && **wrap)
      invocation.resolve(json{{"text", *text}});
    else
      invocation.resolve(json(*text));
    return true;
  };
  return plugin;
}

// Sends this process's stderr (and its children's) to a file while it lives.
class StderrCapture {
 public:
  // Flushes first so text already buffered goes to the old stderr, keeps a duplicate of it in
  // saved_, then points descriptor 2 at a new 0600 file; dup2 leaves the new descriptor 2 without
  // close-on-exec, so spawned children write into the file too.
  explicit StderrCapture(const std::filesystem::path& file) : path_(file) {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(fd, STDERR_FILENO);
    // Descriptor 2 now holds the file, so this second handle is not needed.
    close(fd);
  }
  ~StderrCapture() { restore(); }
  // Restores stderr first, flushing what is buffered, so the file holds the output up to this
  // point and nothing written after it.
  std::string finish() {
    restore();
    std::ifstream in(path_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  void restore() {
    // saved_ is -1 once restored, so finish followed by the destructor restores only once.
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }
  std::filesystem::path path_;
  int saved_ = -1;
};

TEST(SecurityEndToEnd, TheBridgeKeepsItsGuardsInTheRealWebView) {
  VirtualDisplay desktop;
  desktop.export_to_process();
  auto data_home = fresh_data_home("e2e-security-data");

  PageServer other([](int) { return page(other_script); });
  std::string service_page = page(service_script);
  // Nine is the length of __OTHER__; the placeholder becomes the other server's address, so the
  // service page sends the window there when it is done.
  service_page.replace(service_page.find("__OTHER__"), 9, other.url());
  PageServer service([service_page](int) { return service_page; });
  ASSERT_GT(other.port(), 0);
  ASSERT_GT(service.port(), 0);

  WindowAppOptions options{.service = service.url(),
                           .identifier = "app.kavrin.e2e-security",
                           .plugins = {echo_plugin()},
                           .local_grants = {"plugin:e2e|echo"}};
  // Copied before options is moved into build_window_app, so the key can be searched for in the
  // page's texts and in stderr afterwards.
  const std::string key = options.invoke_key;
  auto app = build_window_app(std::move(options));
  ASSERT_TRUE(app) << app.error();

  // The capture starts after the build, so it covers what the running event loop writes.
  StderrCapture capture(std::filesystem::path(KAVRIN_BINARY_DIR) / "e2e-security-stderr.txt");
  std::thread driver([&] {
    // The other-origin report comes last in the chain, after the service report and the
    // navigation, so it is the signal to stop.
    other.reports().wait("other-origin", 120s);
    (*app)->post_exit_request(0);
  });
  int code = run_event_loop(*app);
  driver.join();
  // Restored before any assertion, so gtest's own messages go to the real stderr.
  std::string stderr_text = capture.finish();

  EXPECT_EQ(code, 0);
  EXPECT_EQ(service.reports().get("page-error"), json("<not reported>"));
  EXPECT_EQ(other.reports().get("page-error"), json("<not reported>"));

  json other_origin = other.reports().get("other-origin");
  json refused = {{"err", "Command plugin:app|version not allowed by ACL"}};
  // location.origin has no trailing slash, while url() ends with one.
  EXPECT_EQ(other_origin["origin"].get<std::string>() + "/", other.url()) << other_origin;
  EXPECT_EQ(other_origin["scheme"], refused) << other_origin;
  EXPECT_EQ(other_origin["postMessage"], refused) << other_origin;

  json result = service.reports().get("service");
  const json hostile = result["hostile"];
  ASSERT_TRUE(hostile.is_string()) << result;
  // Every breakout piece must be in the string, or equal round trips would prove nothing about
  // that piece.
  for (const char* part : {"\u2028", "\u2029", "</script>", "\\\\", "'", "\""})
    EXPECT_NE(hostile.get<std::string>().find(part), std::string::npos) << part;
  // A null canary means no breakout ran on either transport.
  EXPECT_EQ(result["canary"], nullptr);
  for (const char* transport : {"scheme", "postMessage"}) {
    const json& trips = result[transport];
    EXPECT_EQ(trips["heard"], json({{"text", hostile}})) << transport;
    EXPECT_EQ(trips["answer"], json({{"ok", hostile}})) << transport;
    EXPECT_EQ(trips["wrapped"], json({{"ok", {{"text", hostile}}}})) << transport;
    // Index 2 is the end record, which comes after the two messages.
    EXPECT_EQ(trips["records"],
              json::array({{{"message", {{"text", hostile}}}, {"index", 0}},
                           {{"message", {{"text", hostile}, {"padding", std::string(9000, 'p')}}},
                            {"index", 1}},
                           {{"end", true}, {"index", 2}}}))
        << transport;
  }

  // A forged call series: what the page sees names no key but its own.
  json forgery = result["forgery"];
  // Entries follow the order in forged(): 0 is a made-up key, 1 no key, 2 a callback of '1a', 3 a
  // text/plain body, 4 a cut-off body, 5 to 7 refused or unknown commands, 8 and 9 channel fetches
  // without an id and with one never issued, 10 a number where text is read, 11 and 12 posted
  // messages with a made-up key; entries 4, 6, 7 and 10 are only counted.
  json texts = forgery["texts"];
  ASSERT_EQ(texts.size(), 13u) << forgery;
  // A wrong key gets no answer: no status, headers or body, the load just
  // fails, as if the connection had been dropped.
  EXPECT_EQ(texts[0].get<std::string>().rfind("failed: ", 0), 0u) << texts[0];
  EXPECT_EQ(texts[1], "missing Kavrin-Invoke-Key header");
  EXPECT_EQ(texts[2], "Kavrin callback header value must be a numeric string");
  EXPECT_EQ(texts[3], "content type text/plain is not implemented");
  EXPECT_EQ(texts[5], json({{"err", "Command plugin:window|destroy not allowed by ACL"}}));
  EXPECT_EQ(texts[8], json({{"err", "missing channel id header"}}));
  EXPECT_EQ(texts[9], json({{"err", "data not found"}}));
  EXPECT_EQ(texts[11], "no answer");
  EXPECT_EQ(texts[12], "no answer");
  EXPECT_FALSE(forgery["console"].empty()) << forgery;
  std::string seen = result.dump() + other_origin.dump();
  EXPECT_EQ(seen.find(key), std::string::npos) << "the invoke key reached the page's texts";

  // The made-up key of the forged calls does reach stderr, which shows the capture sees the
  // bridge's messages, so the real key's absence below means something.
  EXPECT_NE(stderr_text.find("AAAAAAAAAAAAAAAAAAAA"), std::string::npos)
      << stderr_text.substr(0, 2000);
  EXPECT_EQ(stderr_text.find(key), std::string::npos) << "the invoke key reached stderr";

  struct stat info {};
  ASSERT_EQ(stat((data_home / "app.kavrin.e2e-security").c_str(), &info), 0);
  // Masking with 07777 keeps the permission, setuid, setgid and sticky bits; only the owner may
  // read, write and search.
  EXPECT_EQ(info.st_mode & 07777, 0700u);
}

TEST(SecurityEndToEnd, CallsNestedPastTheLimitAreRefusedAndTheBridgeGoesOn) {
  VirtualDisplay desktop;
  desktop.export_to_process();
  auto data_home = fresh_data_home("e2e-nested-data");
  PageServer service([](int) { return page(nested_script); });
  ASSERT_GT(service.port(), 0);
  // No plugins or grants are added; the calls used are plugin:app|version and plugin:event|emit.
  auto app = build_window_app({.service = service.url(), .identifier = "app.kavrin.e2e-nested"});
  ASSERT_TRUE(app) << app.error();
  std::thread driver([&] {
    service.reports().wait("nested", 120s);
    (*app)->post_exit_request(0);
  });
  EXPECT_EQ(run_event_loop(*app), 0);
  driver.join();

  EXPECT_EQ(service.reports().get("page-error"), json("<not reported>"));
  const json result = service.reports().get("nested");
  const json version = {{"ok", "1.5.0"}};
  EXPECT_EQ(result["before"], version) << result;
  // The limit counts from the top of the record: the body's own object is
  // the first level, the posted message one more.
  const std::string refused = "nesting deeper than 128 levels at line 1, column ";
  // The scheme answer is a 500 with the refusal as plain text, not a JSON reply.
  EXPECT_EQ(result["scheme"],
            json({{"status", 500}, {"type", "text/plain"}, {"text", refused + "666"}}))
      << result["scheme"].dump().substr(0, 500);
  // A version answer after each refusal shows the bridge still serves calls.
  EXPECT_EQ(result["afterScheme"], version) << result;
  // The posted refusal reaches the page only as one console.error line, which the script
  // collected.
  EXPECT_EQ(result["posted"], json::array({refused + "721"})) << result["posted"];
  EXPECT_EQ(result["afterPost"], version) << result;
}

}  // namespace
}  // namespace kavrin::testing
