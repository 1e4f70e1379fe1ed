/*
 * Tests channels. It covers parsing "__CHANNEL__:ID" references, the indexed messages a Channel
 * writes as scripts into a FakeWebView, the size limits above which a message is parked in the
 * ChannelDataStore and fetched back through the channel plug-in, and the store's id rules. Copies
 * of a Channel share one index counter, and the end message is sent only when the last copy goes.
 * ChannelFixture supplies a fake web view, a store and the runCallback prefix that each direct
 * message begins with.
 */
#include <gtest/gtest.h>

#include "main/bridge_fixture.hpp"
#include "main/bridge_readers.hpp"

namespace kavrin {
namespace {

using testing::body_text;
using testing::response_header;

using testing::BridgeFixture;
using testing::FakeWebView;

TEST(Channel, References) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> id;
  };
  // Only the exact prefix followed by an optional "+" and digits within 32 bits parses. Empty,
  // sign-only, negative, overflowing, space-led, wrong-case and prefix-less texts give nullopt.
  const Case cases[] = {
      {"__CHANNEL__:7", 7},
      {"__CHANNEL__:+7", 7},
      {"__CHANNEL__:4294967295", 4294967295u},
      {"__CHANNEL__:", std::nullopt},
      {"__CHANNEL__:-7", std::nullopt},
      {"__CHANNEL__:4294967296", std::nullopt},
      {"__CHANNEL__: 7", std::nullopt},
      {"__CHANNEL__:+", std::nullopt},
      {"7", std::nullopt},
      {"__channel__:7", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_channel_reference(c.text), c.id) << c.text;
  EXPECT_EQ(invalid_channel_text("x"),
            "invalid channel value `x`, expected a string in the `__CHANNEL__:ID` format");
}

struct ChannelFixture : ::testing::Test {
  std::shared_ptr<FakeWebView> webview = std::make_shared<FakeWebView>();
  std::shared_ptr<ChannelDataStore> store = std::make_shared<ChannelDataStore>();
  const std::string run = "window.__KAVRIN_INTERNALS__.runCallback(";
};

TEST_F(ChannelFixture, IndexesAndTheEndMessage) {
  {
    Channel channel = Channel::indexed(5, webview, store);
    // The copy shares the original's index counter, so the three sends get indices 0, 1 and 2.
    Channel copy = channel;
    ASSERT_TRUE(channel.send_json(nlohmann::json("a")));
    ASSERT_TRUE(copy.send_json(nlohmann::json(1)));
    ASSERT_TRUE(channel.send(Bytes{1, 2}));
    EXPECT_EQ(webview->scripts().size(), 3u);  // no end while a copy lives
  }
  // The end message, index 3, appears only once both copies are gone.
  EXPECT_EQ(webview->scripts(), (std::vector<std::string>{
                                    run + "5, { message: \"a\", index: 0 })",
                                    run + "5, { message: 1, index: 1 })",
                                    run + "5, { message: new Uint8Array([1,2]).buffer, index: 2 })",
                                    run + "5, { end: true, index: 3 })",
                                }));
}

TEST_F(ChannelFixture, SizeLimits) {
  struct Case {
    BridgeBody body;
    bool direct;
  };
  std::vector<Case> cases;
  // The quotes add 2 bytes, so 8189 x's make 8,191 bytes of JSON text, which is still sent
  // directly, while 8190 reach the 8,192-byte limit and are parked. Bytes switch from direct to
  // parked between 1,023 and 1,024.
  cases.push_back({JsonText{"\"" + std::string(8189, 'x') + "\""}, true});   // 8,191 bytes
  cases.push_back({JsonText{"\"" + std::string(8190, 'x') + "\""}, false});  // 8,192 bytes
  cases.push_back({Bytes(1023, 1), true});
  cases.push_back({Bytes(1024, 1), false});
  Channel channel = Channel::indexed(9, webview, store);
  std::uint32_t next_data_id = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    ASSERT_TRUE(channel.send(cases[i].body));
    std::string script = webview->last_script();
    if (cases[i].direct) {
      EXPECT_TRUE(script.starts_with(run + "9, { message: ")) << i;
    } else {
      // A parked message becomes a fetch with its data id in the Kavrin-Channel-Id header, 0 then
      // 1, and delivers the response under the message's own index, 1 then 3.
      EXPECT_EQ(script,
                "window.__KAVRIN_INTERNALS__.invoke(\"plugin:__KAVRIN_CHANNEL__|fetch\", null, "
                "{ headers: {\"Kavrin-Channel-Id\":\"" +
                    std::to_string(next_data_id++) + "\"} }).then((response) => " + run +
                    "9, { message: response, index: " + std::to_string(i) +
                    " })).catch(console.error)");
    }
  }
  // Both parked messages wait under "main", the fake web view's label.
  EXPECT_EQ(store->pending("main"), 2u);
}

TEST_F(ChannelFixture, SendFailsWhenTheScriptCannotBeHandedOver) {
  // A callback channel sends the bare value, as in runCallback(3, 1), with no index wrapper.
  Channel channel = Channel::for_callback(3, webview, store);
  webview->refuse_scripts = true;
  EXPECT_FALSE(channel.send_json(nlohmann::json(1)));
  webview->refuse_scripts = false;
  EXPECT_TRUE(channel.send_json(nlohmann::json(1)));
  EXPECT_EQ(webview->last_script(), run + "3, 1)");
  // With the web view released, sending fails instead of writing anywhere.
  webview.reset();
  EXPECT_FALSE(channel.send_json(nlohmann::json(1)));
}

// Ids count up separately per label. A taken id is not reused while the counter runs; dropping the
// web view clears its entry and restarts its ids at 0.
TEST(ChannelDataStore, IdsCountUpSkipInUseAndDropWithTheWindow) {
  ChannelDataStore store;
  EXPECT_EQ(store.store("a", JsonText{"1"}), 0u);
  EXPECT_EQ(store.store("a", JsonText{"2"}), 1u);
  EXPECT_EQ(store.store("b", JsonText{"3"}), 0u);
  ASSERT_TRUE(store.take("a", 0));
  EXPECT_FALSE(store.take("a", 0));
  EXPECT_EQ(store.store("a", JsonText{"4"}), 2u);  // 0 is free again but the counter moves on
  store.drop_webview("a");
  EXPECT_FALSE(store.take("a", 1));
  EXPECT_EQ(store.store("a", JsonText{"5"}), 0u);  // a new entry starts at 0
  EXPECT_EQ(store.entries(), 2u);
}

TEST(ChannelPlugin, Fetch) {
  struct Case {
    std::optional<std::string> header;
    std::string answer;
  };
  // Order matters: "+0" takes the only parked item, so the following "0" finds nothing. Any header
  // that does not parse as a 32-bit id reads as missing.
  const std::vector<Case> cases = {
      {"+0", R"({"big":true})"},
      {"0", R"("data not found")"},
      {std::nullopt, R"("missing channel id header")"},
      {"x", R"("missing channel id header")"},
      {"-1", R"("missing channel id header")"},
      {"\x7F", R"("missing channel id header")"},
      {"4294967296", R"("missing channel id header")"},
  };
  BridgeFixture f;
  f.bridge.channels()->store("main", JsonText{R"({"big":true})"});
  for (const Case& c : cases) {
    auto request = BridgeFixture::scheme_request("plugin:__KAVRIN_CHANNEL__|fetch", "null");
    if (c.header) request.headers.emplace_back("Kavrin-Channel-Id", *c.header);
    auto answer = f.send(request);
    EXPECT_EQ(body_text(*answer), c.answer) << c.answer;
  }
  auto other = f.send(BridgeFixture::scheme_request("plugin:__KAVRIN_CHANNEL__|other", "null"));
  // Only fetch is granted on the channel plug-in, so any other command is refused at the gate.
  EXPECT_EQ(body_text(*other), R"("Command plugin:__KAVRIN_CHANNEL__|other not allowed by ACL")");
}

TEST(ChannelPlugin, ChannelArgumentOfACommand) {
  BridgeFixture f;
  std::optional<Channel> kept;
  Plugin download;
  download.name = "download";
  download.commands = [&](std::string_view, Invocation invocation) {
    // A text that is not a channel reference is rejected with invalid_channel_text's message.
    auto channel = invocation.channel_arg("onEvent");
    if (!channel) {
      invocation.reject(channel.error());
      return true;
    }
    kept = *channel;
    invocation.resolve(nlohmann::json());
    return true;
  };
  f.plugins.add_plugin(std::move(download));
  f.grants = testing::make_test_grants({"plugin:download|go"});

  auto bad = f.send(BridgeFixture::scheme_request("plugin:download|go", R"({"onEvent":"nope"})"));
  EXPECT_EQ(body_text(*bad), nlohmann::json(invalid_channel_text("nope")).dump());

  auto good = f.send(
      BridgeFixture::scheme_request("plugin:download|go", R"({"onEvent":"__CHANNEL__:+42"})"));
  EXPECT_EQ(body_text(*good), "null");
  ASSERT_TRUE(kept);
  // "+42" parses to id 42, as in References.
  EXPECT_EQ(kept->id(), 42u);
  ASSERT_TRUE(kept->send_json(nlohmann::json(1)));
  // The send used index 0; dropping the last copy sends the end message with index 1.
  kept.reset();
  EXPECT_EQ(f.webview->last_script(),
            "window.__KAVRIN_INTERNALS__.runCallback(42, { end: true, index: 1 })");
}

}  // namespace
}  // namespace kavrin
