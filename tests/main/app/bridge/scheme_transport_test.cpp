/*
 * Sends requests through BridgeFixture::send and parse_scheme_request as the page's custom scheme
 * would, and checks the HTTP-like answers. OPTIONS gets permissive cross-origin headers, and
 * methods other than POST and OPTIONS get 405. Each header fault gets a 500 with a fixed
 * plain-text message, and the checks run in a fixed order so the first fault wins. A parsed call
 * carries JSON when Content-Type names JSON and raw bytes otherwise. Command answers come back as
 * 200, with Kavrin-Response set to ok or error.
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
using testing::erase_header;

TEST(SchemeTransport, OptionsAndOtherMethods) {
  BridgeFixture f;
  auto request = BridgeFixture::scheme_request("plugin:echo|args");
  // Neither the OPTIONS request nor the GET reaches the command, since echo_calls stays 0.
  request.method = "OPTIONS";
  auto options = f.send(request);
  ASSERT_TRUE(options);
  EXPECT_EQ(options->status, 200);
  EXPECT_TRUE(options->body.empty());
  EXPECT_EQ(*response_header(*options, "Access-Control-Allow-Headers"), "*");
  EXPECT_EQ(*response_header(*options, "Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(*response_header(*options, "Access-Control-Expose-Headers"), "Kavrin-Response");

  request.method = "GET";
  auto get = f.send(request);
  EXPECT_EQ(get->status, 405);
  EXPECT_EQ(body_text(*get), "only POST and OPTIONS are allowed");
  EXPECT_EQ(*response_header(*get, "Content-Type"), "text/plain");
  EXPECT_EQ(f.echo_calls, 0);
}

TEST(SchemeTransport, VanishedWebViewIs500) {
  BridgeFixture f;
  // With the webview gone from the registry, the request fails with 500.
  f.webviews.remove("main");
  auto answer = f.send(BridgeFixture::scheme_request("plugin:echo|args"));
  EXPECT_EQ(answer->status, 500);
  EXPECT_EQ(body_text(*answer), "failed to acquire webview reference");
}

// Each failure of the request parse, with the header it concerns set to a
// value (or removed, for nullopt).
TEST(SchemeTransport, ParsingFailures) {
  struct Case {
    std::string header;
    std::optional<std::string> value;
    std::string text;
  };
  // A control byte that header checks refuse; the concatenation keeps "b" from being read as part
  // of the \x01 hex escape.
  const std::string bad = std::string("a\x01") + "b";
  // Content-Type without a slash is unknown, and well-formed types other than JSON are not
  // implemented. Non-ASCII or control bytes make a value "not a string". The callback must be an
  // unsigned 32-bit decimal, so "12a", "-1" and 2^32 are all refused, and an empty error id is not
  // numeric.
  const std::vector<Case> cases = {
      {"Content-Type", "application json", "unknown content type"},
      {"Content-Type", "text/plain", "content type text/plain is not implemented"},
      {"Content-Type", "*/*", "content type */* is not implemented"},
      {"Kavrin-Invoke-Key", std::nullopt, "missing Kavrin-Invoke-Key header"},
      {"Kavrin-Invoke-Key", "k\xC3\xA9y", "Kavrin invoke key header value must be a string"},
      {"Origin", std::nullopt, "missing Origin header"},
      {"Origin", bad, "Origin header value must be a string"},
      {"Origin", "null", "Origin header is not a valid URL"},
      {"Kavrin-Callback", std::nullopt, "missing Kavrin-Callback header"},
      {"Kavrin-Callback", bad, "Kavrin callback header value must be a string"},
      {"Kavrin-Callback", "12a", "Kavrin callback header value must be a numeric string"},
      {"Kavrin-Callback", "-1", "Kavrin callback header value must be a numeric string"},
      {"Kavrin-Callback", "4294967296", "Kavrin callback header value must be a numeric string"},
      {"Kavrin-Error", std::nullopt, "missing Kavrin-Error header"},
      {"Kavrin-Error", bad, "Kavrin error header value must be a string"},
      {"Kavrin-Error", "", "Kavrin error header value must be a numeric string"},
  };
  for (const Case& c : cases) {
    BridgeFixture f;
    auto request = BridgeFixture::scheme_request("plugin:echo|args");
    // Each case changes one header of an otherwise valid request, so only that fault is present.
    erase_header(request.headers, c.header);
    if (c.value) request.headers.emplace_back(c.header, *c.value);
    auto answer = f.send(request);
    ASSERT_TRUE(answer) << c.text;
    EXPECT_EQ(answer->status, 500) << c.text;
    EXPECT_EQ(body_text(*answer), c.text);
    EXPECT_EQ(*response_header(*answer, "Content-Type"), "text/plain");
    // A parse failure carries no Kavrin-Response header, unlike a command answer.
    EXPECT_EQ(response_header(*answer, "Kavrin-Response"), nullptr);
    EXPECT_EQ(f.echo_calls, 0);
  }
}

TEST(SchemeTransport, FirstFailureWins) {
  BridgeFixture f;
  auto request = BridgeFixture::scheme_request("plugin:echo|args");
  erase_header(request.headers, "Kavrin-Callback");
  erase_header(request.headers, "Origin");
  erase_header(request.headers, "Kavrin-Invoke-Key");
  // With three headers missing, the key is the one reported, so it is checked before Origin and
  // the callback.
  EXPECT_EQ(body_text(*f.send(request)), "missing Kavrin-Invoke-Key header");
}

TEST(SchemeTransport, BodiesByContentType) {
  struct Case {
    std::optional<std::string> content_type;
    std::string body;
    std::string answer;  // the echoed arguments, or the failure text
    int status;
  };
  // An empty JSON body reads as an empty object, and the content type matches without regard to
  // case or parameters after ";". Invalid JSON gives 500 with the parser's message, which is
  // checked only for "parse error".
  const std::vector<Case> cases = {
      {"application/json", "", "{}", 200},
      {"application/json", R"({"a":[1,true]})", R"({"a":[1,true]})", 200},
      {"Application/JSON; charset=utf-8", R"({"b":2})", R"({"b":2})", 200},
      {"application/json", "{", "", 500},
  };
  for (const Case& c : cases) {
    BridgeFixture f;
    auto request = BridgeFixture::scheme_request("plugin:echo|args", c.body);
    erase_header(request.headers, "Content-Type");
    if (c.content_type) request.headers.emplace_back("content-type", *c.content_type);
    auto answer = f.send(request);
    EXPECT_EQ(answer->status, c.status) << c.body;
    if (c.status == 200) {
      EXPECT_EQ(body_text(*answer), c.answer);
      EXPECT_EQ(*response_header(*answer, "Kavrin-Response"), "ok");
      EXPECT_EQ(*response_header(*answer, "Content-Type"), "application/json");
    } else {
      EXPECT_NE(body_text(*answer).find("parse error"), std::string::npos) << body_text(*answer);
    }
  }
}

// The depth limit counts from the top of the body: an argument has one
// level less than the body that holds it.
TEST(SchemeTransport, BodiesNestedPastTheLimitAreParseFailures) {
  using testing::nested_json;
  using testing::Nesting;
  const struct {
    Nesting nesting;
    // {"a": takes 5 columns, then 127 levels of width 1 or 5 open before the level past the limit,
    // and +1 makes the column one-based: 133 for arrays, 641 for objects.
    std::size_t column;  // where the first level past the limit opens
  } cases[] = {{Nesting::arrays, 5 + 128}, {Nesting::objects, 5 + 127 * 5 + 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nesting == Nesting::arrays ? "arrays" : "objects");
    BridgeFixture f;
    const auto body = [&](std::size_t depth) {
      return R"({"a":)" + nested_json(depth, c.nesting) + "}";
    };
    // Depth 127 inside the body object is 128 in all, the deepest accepted, and it is echoed back
    // unchanged.
    auto at_limit = f.send(BridgeFixture::scheme_request("plugin:echo|args", body(127)));
    EXPECT_EQ(at_limit->status, 200);
    EXPECT_EQ(body_text(*at_limit), body(127));
    for (const std::size_t depth : {std::size_t{128}, std::size_t{100'000}}) {
      auto answer = f.send(BridgeFixture::scheme_request("plugin:echo|args", body(depth)));
      EXPECT_EQ(answer->status, 500);
      EXPECT_EQ(*response_header(*answer, "Content-Type"), "text/plain");
      EXPECT_EQ(body_text(*answer),
                "nesting deeper than 128 levels at line 1, column " + std::to_string(c.column));
    }
    // Only the at-limit request reached the command.
    EXPECT_EQ(f.echo_calls, 1);
  }
}

TEST(SchemeTransport, MissingOrBinaryContentTypeMeansBytes) {
  // No Content-Type, or one holding a non-ASCII byte, both leave the body as raw bytes.
  for (std::optional<std::string> type :
       {std::optional<std::string>(), std::optional<std::string>("\x80")}) {
    BridgeFixture f;
    auto request = BridgeFixture::scheme_request("plugin:echo|args", "raw");
    erase_header(request.headers, "Content-Type");
    if (type) request.headers.emplace_back("Content-Type", *type);
    auto call = parse_scheme_request(request);
    ASSERT_TRUE(call) << call.error();
    EXPECT_EQ(std::get<Bytes>(call->body), (Bytes{'r', 'a', 'w'}));
  }
}

TEST(SchemeTransport, CommandIdsAndPlusSign) {
  // The command path is percent-decoded, and everything after "?" is dropped.
  auto request = BridgeFixture::scheme_request("plugin%3Aecho%7Cargs?x=1");
  erase_header(request.headers, "Kavrin-Callback");
  // A leading plus sign is accepted, unlike a minus.
  request.headers.emplace_back("kavrin-callback", "+12");
  auto call = parse_scheme_request(request);
  ASSERT_TRUE(call) << call.error();
  EXPECT_EQ(call->command, "plugin:echo|args");
  EXPECT_EQ(call->callback, 12u);
  EXPECT_EQ(call->url.serialize(), "https://app.kavrin.example/");

  // A percent escape that is not valid UTF-8 is replaced rather than refused.
  auto broken = parse_scheme_request(BridgeFixture::scheme_request("a%FFb"));
  EXPECT_EQ(broken->command,
            "a\xEF\xBF\xBD"
            "b");
}

// A header sent twice, in any case, counts with the value that came first,
// even where that value is refused.
TEST(SchemeTransport, FirstValueOfARepeatedHeaderCounts) {
  auto request = BridgeFixture::scheme_request("plugin:echo|args");
  erase_header(request.headers, "Kavrin-Callback");
  erase_header(request.headers, "Origin");
  request.headers.emplace_back("kavrin-callback", "5");
  request.headers.emplace_back("Origin", "https://first.example");
  request.headers.emplace_back("Kavrin-Callback", "9");
  request.headers.emplace_back("ORIGIN", "https://second.example");
  auto call = parse_scheme_request(request);
  ASSERT_TRUE(call) << call.error();
  EXPECT_EQ(call->callback, 5u);
  EXPECT_EQ(call->url.serialize(), "https://first.example/");

  // Lookup ignores case, so inserting at the front makes this bad value the first match, and the
  // whole parse fails.
  request.headers.insert(request.headers.begin(), {"KAVRIN-CALLBACK", "x"});
  EXPECT_EQ(parse_scheme_request(request).error(),
            "Kavrin callback header value must be a numeric string");
}

TEST(SchemeTransport, AnswersCarryStatusHeaders) {
  BridgeFixture f;
  // Byte answers use application/octet-stream; a refused command is still status 200, marked by
  // Kavrin-Response error with a JSON string body.
  f.next_bytes = {1, 2, 3};
  auto bytes = f.send(BridgeFixture::scheme_request("plugin:echo|bytes"));
  EXPECT_EQ(bytes->status, 200);
  EXPECT_EQ(*response_header(*bytes, "Kavrin-Response"), "ok");
  EXPECT_EQ(*response_header(*bytes, "Content-Type"), "application/octet-stream");
  EXPECT_EQ(bytes->body, f.next_bytes);
  EXPECT_EQ(*response_header(*bytes, "Access-Control-Expose-Headers"), "Kavrin-Response");

  auto refused = f.send(BridgeFixture::scheme_request("plugin:echo|unknown"));
  EXPECT_EQ(refused->status, 200);
  EXPECT_EQ(*response_header(*refused, "Kavrin-Response"), "error");
  EXPECT_EQ(*response_header(*refused, "Content-Type"), "application/json");
  EXPECT_EQ(body_text(*refused), R"("Command unknown not found")");
}

TEST(SchemeTransport, RandomBytesNeverCrash) {
  // The fixed seed gives 2000 repeatable requests, each with a random command, body and one random
  // header value, and about half of them also claim JSON.
  std::mt19937 rng(7);
  auto random_text = [&](std::size_t n) {
    std::string s(n, '\0');
    for (char& c : s) c = char(rng());
    return s;
  };
  const char* headers[] = {"Content-Type", "Kavrin-Invoke-Key", "Origin", "Kavrin-Callback",
                           "Kavrin-Error"};
  BridgeFixture f;
  for (int i = 0; i < 2000; ++i) {
    auto request = BridgeFixture::scheme_request(random_text(rng() % 40), random_text(rng() % 200));
    const char* header = headers[rng() % 5];
    erase_header(request.headers, header);
    request.headers.emplace_back(header, random_text(rng() % 30));
    if (rng() % 2) request.headers.emplace_back("Content-Type", "application/json");
    auto answer = f.send(std::move(request));
    // A request may get no answer at all, but any answer must be 200 or 500.
    if (answer) {
      EXPECT_TRUE(answer->status == 200 || answer->status == 500);
    }
  }
  EXPECT_EQ(f.bridge.channels()->entries(), 0u);
}

TEST(SchemeTransport, HundredMebibyteBody) {
  BridgeFixture f;
  // 100 MiB of a non-ASCII byte fails as JSON with 500, yet as raw bytes the unknown command still
  // answers, so size alone is not refused.
  std::string body(100u << 20, '\x9C');
  auto json = f.send(BridgeFixture::scheme_request("plugin:echo|args", body));
  EXPECT_EQ(json->status, 500);

  auto request = BridgeFixture::scheme_request("plugin:echo|unknown", body);
  erase_header(request.headers, "Content-Type");
  auto raw = f.send(std::move(request));
  EXPECT_EQ(body_text(*raw), R"("Command unknown not found")");
}

}  // namespace
}  // namespace kavrin
