/*
 * Drives handle_post_message through BridgeFixture with text a page would post, then reads the
 * last script the fake webview ran. A message is either an object with named fields or a
 * six-element array in the order command, callback, error, payload, options, key. A readable call
 * ends in runCallback with a callback id, and an unreadable message ends in console.error with the
 * parse failure. Large answers are parked in the channel store for the page to fetch, unless
 * options set customProtocolIpcBlocked. JSON answers above 10240 bytes are wrapped in JSON.parse.
 */
#include <gtest/gtest.h>

#include <random>

#include "main/bridge_fixture.hpp"
#include "main/bridge_readers.hpp"
#include "support/nested_json.hpp"

namespace kavrin {
namespace {

using testing::body_text;
using testing::response_header;

using testing::BridgeFixture;

// The same 20-character value is repeated in the array-form messages below.
const std::string key_field = R"("__KAVRIN_INVOKE_KEY__":"0123456789abcdefghij")";

std::string message(const std::string& cmd, const std::string& payload = "{}",
                    const std::string& options = "null") {
  // Callback 7 and error 8 differ, so each expected script shows which path answered.
  return R"({"cmd":")" + cmd + R"(","callback":7,"error":8,"payload":)" + payload +
         R"(,"options":)" + options + "," + key_field + "}";
}

TEST(PostMessage, ObjectAndArrayForms) {
  BridgeFixture f;
  f.post(message("plugin:echo|args", "5"));
  EXPECT_EQ(f.webview->last_script(), "window.__KAVRIN_INTERNALS__.runCallback(7, 5)");
  // Array form: callback 3, error 4, payload "x", options null, and the key last.
  f.post(R"(["plugin:echo|args",3,4,"x",null,"0123456789abcdefghij"])");
  EXPECT_EQ(f.webview->last_script(), R"(window.__KAVRIN_INTERNALS__.runCallback(3, "x"))");
  // An unknown field is ignored; an unknown command answers through the error callback, 2.
  f.post(R"({"extra":1,"cmd":"plugin:echo|unknown","callback":1,"error":2,"payload":{},)" +
         key_field + "}");
  EXPECT_EQ(f.webview->last_script(),
            R"(window.__KAVRIN_INTERNALS__.runCallback(2, "Command unknown not found"))");
}

TEST(PostMessage, UnreadableMessagesGoToTheConsole) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Each message is refused before any command runs: a missing field, a duplicate message or
  // options field, a bad header name or value, a wrong type or range, or an array with fewer than
  // six elements.
  const std::vector<Case> cases = {
      {R"({"cmd":"a","callback":1,"error":2,)" + key_field + "}", "missing field `payload`"},
      {R"({"callback":1,"error":2,"payload":{},)" + key_field + "}", "missing field `cmd`"},
      {R"({"cmd":"a","callback":1,"error":2,"payload":{}})",
       "missing field `__KAVRIN_INVOKE_KEY__`"},
      {R"({"cmd":"a","cmd":"b","callback":1,"error":2,"payload":{},)" + key_field + "}",
       "duplicate field `cmd`"},
      {message("a", "{}", R"({"headers":{},"headers":{}})"), "duplicate field `headers`"},
      {R"(["a",1,2,{},{"headers":{},"headers":{}},"k"])", "duplicate field `headers`"},
      {message("a", "{}", R"({"headers":{"bad name":"v"}})"), "invalid header `bad name` `v`"},
      {message("a", "{}", R"({"headers":{"n":"a\nb"}})"), "invalid header `n` `a\nb`"},
      {R"({"cmd":"a","callback":-1,"error":2,"payload":{},)" + key_field + "}",
       "invalid value: integer `-1`, expected u32"},
      {R"({"cmd":5,"callback":1,"error":2,"payload":{},)" + key_field + "}",
       "invalid type: integer `5`, expected a string"},
      {R"(["a",1,2,{}])", "invalid length 4, expected 6 elements"},
      {"\"text\"", "invalid type: string \"text\", expected a bridge message"},
  };
  for (const Case& c : cases) {
    BridgeFixture f;
    f.post(c.text);
    // The error text is JSON-encoded, so quotes and the newline of the a\nb case stay inside the
    // string literal.
    EXPECT_EQ(f.webview->last_script(), "console.error(" + nlohmann::json(c.error).dump() + ")")
        << c.text;
    EXPECT_EQ(f.echo_calls, 0);
  }
  BridgeFixture f;
  f.post("{not json");
  // Text that is not JSON at all gives the parser's own message, so only its start is checked.
  EXPECT_TRUE(f.webview->last_script().starts_with("console.error(\"parse error"));
}

// The depth limit counts from the top of the message: its payload has one
// level less. A message past it is a parse failure, and the bridge goes on.
TEST(PostMessage, MessagesNestedPastTheLimitGoToTheConsole) {
  using testing::nested_json;
  using testing::Nesting;
  for (const auto nesting : {Nesting::arrays, Nesting::objects}) {
    SCOPED_TRACE(nesting == Nesting::arrays ? "arrays" : "objects");
    BridgeFixture f;
    // 127 payload levels plus the message object make 128, the deepest accepted.
    const auto at_limit = nested_json(127, nesting);
    f.post(message("plugin:echo|args", at_limit));
    EXPECT_EQ(f.webview->last_script(),
              "window.__KAVRIN_INTERNALS__.runCallback(7, " + at_limit + ")");
    // Where the payload starts, and the first level past the limit opens in it.
    const auto payload_at = message("plugin:echo|args", "#").find('#');
    // Dividing the position of "1" by 128 gives the width of one level: 1 for arrays, 5 for
    // objects. The 128th payload level, which is the 129th of the message, opens 127 widths into
    // the payload, and +1 makes the column one-based.
    const auto column = payload_at + (nested_json(128, nesting).find("1") / 128) * 127 + 1;
    const auto array_form = [&](const std::string& payload) {
      return R"(["plugin:echo|args",3,4,)" + payload + R"(,null,"0123456789abcdefghij"])";
    };
    // Both one level past the limit and far past it fail at the same column, because parsing stops
    // at the first level that is too deep.
    for (const std::size_t depth : {std::size_t{128}, std::size_t{100'000}}) {
      f.post(message("plugin:echo|args", nested_json(depth, nesting)));
      EXPECT_EQ(f.webview->last_script(),
                "console.error(\"nesting deeper than 128 levels at line 1, column " +
                    std::to_string(column) + "\")");
      f.post(array_form(nested_json(depth, nesting)));
      // In the array form the payload starts elsewhere, so only the message start is checked.
      EXPECT_TRUE(f.webview->last_script().starts_with(
          "console.error(\"nesting deeper than 128 levels at line 1, column "));
    }
    // The same fixture still answers after the failures, and echo ran only for the at-limit
    // message and this one.
    f.post(array_form("5"));
    EXPECT_EQ(f.webview->last_script(), "window.__KAVRIN_INTERNALS__.runCallback(3, 5)");
    EXPECT_EQ(f.echo_calls, 2);
  }
}

TEST(PostMessage, DuplicatesInThePayloadAreOrdinaryJson) {
  BridgeFixture f;
  // Duplicate keys inside the payload are not refused the way duplicate message fields are; the
  // last value wins, giving {"a":2}.
  f.post(message("plugin:echo|args", R"({"a":1,"a":2})", R"({"customProtocolIpcBlocked":true})"));
  EXPECT_EQ(f.webview->last_script(), R"(window.__KAVRIN_INTERNALS__.runCallback(7, {"a":2}))");
}

TEST(PostMessage, DroppedWithoutAnswer) {
  BridgeFixture f;
  // A source that is not a URL, or a post through "elsewhere" from another origin, gives no script
  // at all and runs no command.
  f.post(message("plugin:echo|args"), "not a url");
  handle_post_message(f.bridge, "elsewhere", message("plugin:echo|args"), "https://x.example/");
  EXPECT_TRUE(f.webview->scripts().empty());
  EXPECT_EQ(f.echo_calls, 0);
}

// The options' headers reach the command. Names differing only in case are
// two entries of the options' object; the command sees the first in the
// order of the names.
TEST(PostMessage, OptionsHeadersTravelWithTheCall) {
  // Lookup by name ignores case. When both spellings are present, "X-Test" sorts before "x-test",
  // so the command sees "upper" even though it was written second.
  struct Case {
    const char* options;
    const char* name;
    const char* seen;
  } cases[] = {
      {R"({"headers":{"X-Test":"yes"}})", "x-test", "yes"},
      {R"({"headers":{"x-test":"lower","X-Test":"upper"}})", "X-TEST", "upper"},
  };
  for (const Case& c : cases) {
    BridgeFixture f;
    std::string seen;
    Plugin probe;
    probe.name = "probe";
    // The probe resolves with null, so the answer is runCallback(7, null).
    probe.commands = [&](std::string_view, Invocation invocation) {
      seen = *find_header(invocation.call().headers, c.name);
      invocation.resolve(nlohmann::json());
      return true;
    };
    f.plugins.add_plugin(std::move(probe));
    f.grants = testing::make_test_grants({"plugin:probe|go"});
    f.post(message("plugin:probe|go", "{}", c.options));
    EXPECT_EQ(seen, c.seen) << c.options;
    EXPECT_EQ(f.webview->last_script(), "window.__KAVRIN_INTERNALS__.runCallback(7, null)");
  }
}

// An object answer of `size` bytes, as the echo plug-in would send it.
std::string object_of_size(std::size_t size) {
  // The wrapper {"k":""} takes 8 characters, so size - 8 letters make the text exactly size bytes.
  std::string text = R"({"k":")" + std::string(size - 8, 'a') + R"("})";
  EXPECT_EQ(text.size(), size);
  return text;
}

TEST(PostMessage, JsonParseFormAbove10240Bytes) {
  BridgeFixture f;
  const std::string blocked = R"({"customProtocolIpcBlocked":true})";
  // At exactly 10240 bytes the answer is inlined; one byte more and it goes inside
  // JSON.parse('...'). The blocked option keeps both answers out of the channel.
  f.next_json = object_of_size(10240);
  f.post(message("plugin:echo|json", "{}", blocked));
  EXPECT_EQ(f.webview->last_script(),
            "window.__KAVRIN_INTERNALS__.runCallback(7, " + f.next_json + ")");

  f.next_json = object_of_size(10241);
  f.post(message("plugin:echo|json", "{}", blocked));
  EXPECT_EQ(f.webview->last_script(),
            "window.__KAVRIN_INTERNALS__.runCallback(7, JSON.parse('" + f.next_json + "'))");

  // Inside the single-quoted JSON.parse argument, the apostrophe and each backslash get one more
  // backslash.
  std::string quoted = R"(["it's \\"])" + std::string(10240, ' ');
  EXPECT_TRUE(callback_script(1, quoted).starts_with(
      R"(window.__KAVRIN_INTERNALS__.runCallback(1, JSON.parse('["it\'s \\\\"])"));
  // A JSON string of the same size stays inline and is not wrapped.
  std::string long_string = "\"" + std::string(10240, 'b') + "\"";
  EXPECT_EQ(callback_script(1, long_string),
            "window.__KAVRIN_INTERNALS__.runCallback(1, " + long_string + ")");
}

TEST(PostMessage, InvalidJsonTextFromACommandBecomesAnError) {
  BridgeFixture f;
  // Text that is not valid JSON is not spliced into the script: it becomes an error for callback
  // 8, and the injected call does not appear.
  f.next_json = "1); alert(1); (";
  f.post(message("plugin:echo|json", "{}", R"({"customProtocolIpcBlocked":true})"));
  std::string script = f.webview->last_script();
  EXPECT_TRUE(script.starts_with("window.__KAVRIN_INTERNALS__.runCallback(8, \"")) << script;
  EXPECT_EQ(script.find("alert"), std::string::npos);
}

TEST(PostMessage, LargeAnswersTravelThroughAChannel) {
  BridgeFixture f;
  // Without the blocked option, a 9000-byte answer is parked under channel id 0. The page is told
  // to fetch it with invoke and then pass the response to callback 7.
  f.next_json = object_of_size(9000);
  f.post(message("plugin:echo|json"));
  std::string fetch = f.webview->last_script();
  EXPECT_EQ(fetch,
            "window.__KAVRIN_INTERNALS__.invoke(\"plugin:__KAVRIN_CHANNEL__|fetch\", null, "
            "{ headers: {\"Kavrin-Channel-Id\":\"0\"} }).then((response) => "
            "window.__KAVRIN_INTERNALS__.runCallback(7, response)).catch(console.error)");
  EXPECT_EQ(f.bridge.channels()->pending("main"), 1u);

  // The page fetches it over the scheme transport, which never uses a channel.
  auto request = BridgeFixture::scheme_request("plugin:__KAVRIN_CHANNEL__|fetch", "null");
  // The channel id header chooses which parked answer to fetch, and fetching removes it.
  request.headers.emplace_back("Kavrin-Channel-Id", "0");
  auto answer = f.send(request);
  EXPECT_EQ(*response_header(*answer, "Kavrin-Response"), "ok");
  EXPECT_EQ(body_text(*answer), f.next_json);
  EXPECT_EQ(f.bridge.channels()->pending("main"), 0u);

  // Bytes(3, 9) is three bytes of value 9. Inline bytes become an ArrayBuffer, or a plain number
  // array when the option blocks the custom protocol.
  f.next_bytes = Bytes(3, 9);
  f.post(message("plugin:echo|bytes"));
  EXPECT_EQ(f.webview->last_script(),
            "window.__KAVRIN_INTERNALS__.runCallback(7, new Uint8Array([9,9,9]).buffer)");
  f.post(message("plugin:echo|bytes", "{}", R"({"customProtocolIpcBlocked":true})"));
  EXPECT_EQ(f.webview->last_script(), "window.__KAVRIN_INTERNALS__.runCallback(7, [9,9,9])");
}

TEST(PostMessage, FetchAnswerOverPostMessageIsNeverParked) {
  BridgeFixture f;
  // A fetch over postMessage returns the parked 9000 bytes inline instead of parking them again,
  // and "+0" is read as channel 0, as the empty store shows.
  f.bridge.channels()->store("main", JsonText{object_of_size(9000)});
  f.post(message("plugin:__KAVRIN_CHANNEL__|fetch", "null",
                 R"({"headers":{"Kavrin-Channel-Id":"+0"}})"));
  EXPECT_TRUE(f.webview->last_script().starts_with("window.__KAVRIN_INTERNALS__.runCallback(7, {"));
  EXPECT_EQ(f.bridge.channels()->pending("main"), 0u);
}

TEST(PostMessage, RandomTextNeverCrashes) {
  BridgeFixture f;
  // The fixed seed makes the 5000 mutations repeat from run to run; each mutation changes 1 to 4
  // characters.
  std::mt19937 rng(11);
  const std::string base =
      message("plugin:echo|args", R"({"a":[1,2,{"b":"c"}]})", R"({"headers":{"X":"y"}})");
  for (int i = 0; i < 5000; ++i) {
    std::string text = base;
    for (int n = rng() % 4; n >= 0; --n) text[rng() % text.size()] = char(rng());
    f.post(text);
  }
  // No mutated message may leave a parked entry behind.
  EXPECT_EQ(f.bridge.channels()->entries(), 0u);
}

}  // namespace
}  // namespace kavrin
