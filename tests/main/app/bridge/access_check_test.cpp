/*
 * Tests the bridge's access gate on requests sent through BridgeFixture. It covers a wrong invoke
 * key, which caller URLs count as local, the refusal texts in the order the checks run, the grants
 * handed to plug-ins, and late or repeated answers. refusal reads an answer expected to carry
 * Kavrin-Response "error" and returns its JSON string body. from rebuilds a fixture request with
 * one chosen Origin header. The last test sends 100,000 calls and checks that nothing is kept once
 * each has been answered.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "main/app/bridge/local_caller.hpp"
#include "main/bridge_fixture.hpp"
#include "main/bridge_readers.hpp"

namespace kavrin {
namespace {

using testing::body_text;
using testing::response_header;

using testing::BridgeFixture;
using testing::erase_header;

// Uses EXPECT rather than ASSERT: a missing answer records a failure and yields an empty string,
// so a loop over cases goes on to the next one.
std::string refusal(const std::optional<platform::WebResponse>& answer) {
  EXPECT_TRUE(answer);
  if (!answer) return {};
  EXPECT_EQ(*response_header(*answer, "Kavrin-Response"), "error");
  return nlohmann::json::parse(body_text(*answer)).get<std::string>();
}

// The fixture's Origin is erased first so the request carries exactly one Origin header.
platform::WebRequest from(std::string command, std::string origin) {
  auto request = BridgeFixture::scheme_request(std::move(command));
  erase_header(request.headers, "Origin");
  request.headers.emplace_back("Origin", std::move(origin));
  return request;
}

// A wrong key gets no answer at all and the echo plug-in never runs. Exactly one line goes to
// stderr; it names the guessed key and never the real one.
TEST(AccessCheck, WrongKeyIsDroppedWithOneLine) {
  BridgeFixture f;
  auto request = BridgeFixture::scheme_request("plugin:echo|args");
  erase_header(request.headers, "Kavrin-Invoke-Key");
  request.headers.emplace_back("Kavrin-Invoke-Key", "guessed-key");
  ::testing::internal::CaptureStderr();
  auto answer = f.send(request);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(answer);
  EXPECT_EQ(f.echo_calls, 0);
  EXPECT_NE(err.find("guessed-key"), std::string::npos);
  EXPECT_EQ(err.find(testing::test_key), std::string::npos);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

TEST(AccessCheck, LocalDecision) {
  BridgeSettings s = BridgeFixture::settings();
  struct Case {
    const char* url;
    bool local;
  };
  const Case cases[] = {
      {"https://app.kavrin.example/any/page", true},
      {"http://kavrin.localhost/", true},
      {"https://kavrin.localhost/x", true},
      {"http://ipc.localhost/", true},
      {"ipc://localhost", true},
      {"kavrin://localhost/index.html", true},
      {"http://app.kavrin.example/", false},
      {"https://app.kavrin.example:8443/", false},
      {"https://evil.example/", false},
      {"https://other.localhost/", false},
      {"ftp://kavrin.localhost/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_local_caller(s, *parse_url(c.url)), c.local) << c.url;

  s.platform = Platform::windows;
  EXPECT_FALSE(is_local_caller(s, *parse_url("ipc://localhost")));
  EXPECT_TRUE(is_local_caller(s, *parse_url("http://ipc.localhost/")));
  // With no frontend configured, only the built-in localhost forms remain local.
  s.frontend.reset();
  EXPECT_FALSE(is_local_caller(s, *parse_url("https://app.kavrin.example/")));
  EXPECT_TRUE(is_local_caller(s, *parse_url("https://kavrin.localhost/")));
}

TEST(AccessCheck, RefusalTextsInGateOrder) {
  struct Case {
    const char* command;
    const char* origin;
    const char* text;
  };
  const Case cases[] = {
      // No grant: the gate comes before the plug-in search.
      {"plugin:nobody|run", testing::service_origin,
       "Command plugin:nobody|run not allowed by ACL"},
      {"plugin:process|exit", testing::service_origin,
       "Command plugin:process|exit not allowed by ACL"},
      {"plugin:echo", testing::service_origin, "Command plugin:echo not allowed by ACL"},
      {"plugin:echo|ARGS", testing::service_origin, "Command plugin:echo|ARGS not allowed by ACL"},
      // Granted, but nobody of that name.
      {"plugin:missing|run", testing::service_origin, "plugin missing not found"},
      // Granted, but the plug-in does not handle it.
      {"plugin:echo|unknown", testing::service_origin, "Command unknown not found"},
      // Application commands pass the gate only from local pages.
      {"shell_version", testing::service_origin, "Command shell_version not found"},
      {"shell_version", "https://evil.example", "Command shell_version not allowed by ACL"},
      // Another origin in the window matches no Remote pattern.
      {"plugin:echo|args", "https://evil.example", "Command plugin:echo|args not allowed by ACL"},
  };
  // A fresh fixture per case keeps one case's state from reaching the next.
  for (const Case& c : cases) {
    BridgeFixture f;
    EXPECT_EQ(refusal(f.send(from(c.command, c.origin))), c.text) << c.command;
  }
}

// The grant and the command both carry "|x", but only the piece before the second bar picks the
// command, so echo's "args" answers with the body unchanged.
TEST(AccessCheck, PiecesAfterASecondBarAreIgnored) {
  BridgeFixture f;
  f.grants = testing::make_test_grants({"plugin:echo|args|x"});
  auto answer = f.send(BridgeFixture::scheme_request("plugin:echo|args|x", R"({"v":1})"));
  EXPECT_EQ(*response_header(*answer, "Kavrin-Response"), "ok");
  EXPECT_EQ(body_text(*answer), R"({"v":1})");
}

// With the fixture set up for the "settings" window, the request that passes from the default
// window is refused at the gate and echo is not called.
TEST(AccessCheck, OtherWindowIsRefusedByTheGate) {
  BridgeFixture f("settings");
  EXPECT_EQ(refusal(f.send(BridgeFixture::scheme_request("plugin:echo|args"))),
            "Command plugin:echo|args not allowed by ACL");
  EXPECT_EQ(f.echo_calls, 0);
}

TEST(AccessCheck, GrantedCommandReachesItsPluginWithGrants) {
  BridgeFixture f;
  std::optional<std::size_t> grants_seen;
  Plugin probe;
  probe.name = "probe";
  probe.commands = [&](std::string_view, Invocation invocation) {
    // grants() may be null, which counts as 0 here.
    grants_seen = invocation.grants() ? invocation.grants()->size() : 0;
    invocation.resolve(nlohmann::json(true));
    return true;
  };
  f.plugins.add_plugin(std::move(probe));
  f.grants = testing::make_test_grants({"plugin:probe|go"});
  auto answer = f.send(BridgeFixture::scheme_request("plugin:probe|go"));
  EXPECT_EQ(body_text(*answer), "true");
  EXPECT_EQ(grants_seen, 1u);  // the Local grant only
}

// First, a resolve followed by a reject from another thread still produces a single answer. Then,
// once the web view has gone, a resolve produces none.
TEST(AccessCheck, LateAnswerFromAWorkerAndToAVanishedWebView) {
  BridgeFixture f;
  std::optional<Invocation> kept;
  Plugin later;
  later.name = "later";
  later.commands = [&](std::string_view, Invocation invocation) {
    kept.emplace(std::move(invocation));
    return true;
  };
  f.plugins.add_plugin(std::move(later));
  f.grants = testing::make_test_grants({"plugin:later|go"});

  int answers = 0;
  // Called directly so each answer increments the counter instead of being returned.
  handle_scheme_request(f.bridge, "main", BridgeFixture::scheme_request("plugin:later|go"),
                        [&](platform::WebResponse) { ++answers; });
  ASSERT_TRUE(kept);
  std::thread([&] {
    kept->resolve(nlohmann::json(1));
    kept->reject("second");
  }).join();
  EXPECT_EQ(answers, 1);

  // Resetting drops the first call's invocation; the next request emplaces a new one.
  kept.reset();
  handle_scheme_request(f.bridge, "main", BridgeFixture::scheme_request("plugin:later|go"),
                        [&](platform::WebResponse) { ++answers; });
  // Both the registry entry and the fixture's own pointer are dropped before the resolve.
  f.webviews.remove("main");
  f.webview.reset();
  kept->resolve(nlohmann::json(2));
  EXPECT_EQ(answers, 1);
}

TEST(AccessCheck, ManyUnansweredCallsLeaveNothingBehind) {
  BridgeFixture f;
  // Odd i sends scheme requests, alternating granted echo calls (i % 4 == 1) and ungranted ones.
  // Even i posts messages with their own callback ids.
  for (int i = 0; i < 100000; ++i) {
    std::string cb = std::to_string(i);
    if (i % 2) {
      f.send(BridgeFixture::scheme_request(i % 4 == 1 ? "plugin:echo|args" : "plugin:nobody|x"));
    } else {
      f.post(R"({"cmd":"plugin:echo|args","callback":)" + cb + R"(,"error":)" + cb +
             R"(,"payload":{"n":1},"__KAVRIN_INVOKE_KEY__":"0123456789abcdefghij"})");
    }
  }
  EXPECT_EQ(f.bridge.channels()->entries(), 0u);
  EXPECT_EQ(f.webview.use_count(), 1);  // no call holds on to the web view
  // Only the 50,000 posted calls answer through a script; scheme requests answer as responses.
  EXPECT_EQ(f.webview->scripts().size(), 50000u);
}

}  // namespace
}  // namespace kavrin
