// The package download, its events and its signature check, against a real
// HTTPS server on loopback.
#include <gtest/gtest.h>

#include "main/plugins/updater/download.hpp"
#include "main/update_fixture.hpp"

namespace kavrin::testing {
namespace {

using nlohmann::json;

const std::string package(100000, 'K');

struct DownloadTest : ::testing::Test {
  DownloadTest() {
    auto& r = server.routes();
    r.Get("/manifest", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(manifest_text("1.6.0", server.url(package_path), signature),
                      "application/json");
    });
    r.Get("/pkg", [this](const httplib::Request& req, httplib::Response& res) {
      accept = req.get_header_value("Accept");
      accept_count = req.get_header_value_count("Accept");
      res.set_content(package, "application/octet-stream");
    });
    r.Get("/pkg-chunked", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream",
                                       [](size_t, httplib::DataSink& sink) {
                                         sink.write(package.data(), package.size());
                                         sink.done();
                                         return true;
                                       });
    });
    r.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
    r.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    r.Get("/odd", [](const httplib::Request&, httplib::Response& res) { res.status = 599; });
    r.Get("/cut", [](const httplib::Request&, httplib::Response& res) {
      // Announces the whole package and breaks off after half of it.
      res.set_content_provider(package.size(), "application/octet-stream",
                               [](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset >= package.size() / 2) return false;
                                 sink.write(package.data(), package.size() / 2);
                                 return true;
                               });
    });
    server.start();
    f.endpoints({server.url("/manifest")});
  }

  // Checks, then downloads with `args` (rid and onEvent filled in).
  UpdateAnswer download(json args = json::object()) {
    auto offered = f.call("check");
    EXPECT_TRUE(offered.ok) << offered.value;
    f.webview->clear_scripts();
    args["rid"] = offered.value["rid"];
    args["onEvent"] = "__CHANNEL__:7";
    return f.call("download", args);
  }

  TestServer server;
  UpdateFixture f;
  std::string package_path = "/pkg";
  std::string signature = f.key.signature_text(package);
  std::string accept;
  std::size_t accept_count = 0;
};

TEST_F(DownloadTest, VerifiedPackageBecomesAResourceAfterItsEvents) {
  auto answer = download();
  ASSERT_TRUE(answer.ok) << answer.value;
  auto bytes =
      f.webview->resources().get<updater::DownloadedBytes>(answer.value.get<std::uint32_t>());
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string((*bytes)->bytes.begin(), (*bytes)->bytes.end()), package);
  EXPECT_EQ(accept, "application/octet-stream");

  auto events = f.events();
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front(), R"({"event":"Started","data":{"contentLength":100000}})");
  EXPECT_EQ(events.back(), R"({"event":"Finished"})");
  std::size_t received = 0;
  for (std::size_t i = 1; i + 1 < events.size(); ++i)
    received += json::parse(events[i])["data"]["chunkLength"].get<std::size_t>();
  EXPECT_EQ(received, package.size());
}

TEST_F(DownloadTest, PlainSignatureAndOwnAcceptHeaderAndUnknownLength) {
  signature = f.key.signature_text(package, 'd');
  package_path = "/pkg-chunked";
  auto answer = download({{"headers", json::array({json::array({"accept", "*/*"})})}});
  ASSERT_TRUE(answer.ok) << answer.value;
  EXPECT_EQ(f.events().front(), R"({"event":"Started","data":{"contentLength":null}})");
  // The stored record is unchanged: the next download sends the default again.
  package_path = "/pkg";
  ASSERT_TRUE(download().ok);
  EXPECT_EQ(accept, "application/octet-stream");
  EXPECT_EQ(accept_count, 1u);
  ASSERT_TRUE(download({{"headers", json::array({json::array({"ACCEPT", "x/y"})})}}).ok);
  EXPECT_EQ(accept, "x/y");
  EXPECT_EQ(accept_count, 1u);
}

TEST_F(DownloadTest, FailuresLeaveNoBytesBehind) {
  struct Case {
    std::string path;
    bool tamper;
    std::string text;
    std::vector<std::string> events;  // empty: not compared
  } cases[] = {
      {"/missing", false, "`Download request failed with status: 404 Not Found`", {}},
      {"/odd", false, "`Download request failed with status: 599 <unknown status code>`", {}},
      {"/empty", false, "The signature verification failed", {R"({"event":"Finished"})"}},
      {"/pkg", true, "The signature verification failed", {}},
      {"/cut", false, "error decoding response body", {}},
  };
  for (const Case& c : cases) {
    package_path = c.path;
    signature = f.key.signature_text(c.tamper ? package + "!" : package);
    auto answer = download();
    EXPECT_FALSE(answer.ok) << c.path;
    EXPECT_EQ(answer.value, c.text) << c.path;
    EXPECT_EQ(f.webview->resources().size(), 1u) << c.path;  // only the record
    auto events = f.events();
    if (!c.events.empty()) {
      EXPECT_EQ(events, c.events) << c.path;
    }
    if (c.tamper) {
      EXPECT_EQ(events.back(), R"({"event":"Finished"})");
    }
    if (c.path == "/cut") {
      ASSERT_FALSE(events.empty());
      EXPECT_EQ(events.front(), R"({"event":"Started","data":{"contentLength":100000}})");
      EXPECT_NE(events.back(), R"({"event":"Finished"})");
    }
    f.webview->resources().clear();
  }
}

TEST_F(DownloadTest, RefusesABadHeaderBeforeTheRequest) {
  const std::pair<json, std::string> rows[] = {
      {json::array({"bad name", "1"}), "invalid HTTP header name"},
      {json::array({"x", "a\nb"}), "failed to parse header value"},
  };
  for (const char* command : {"download", "download_and_install"}) {
    for (const auto& [header, text] : rows) {
      auto offered = f.call("check");
      ASSERT_TRUE(offered.ok) << offered.value;
      accept_count = 0;
      auto answer = f.call(command, {{"rid", offered.value["rid"]},
                                     {"onEvent", "__CHANNEL__:7"},
                                     {"headers", json::array({header})}});
      EXPECT_FALSE(answer.ok) << command;
      EXPECT_EQ(answer.value, text) << command;
      EXPECT_EQ(accept_count, 0u) << command << ": no request was sent";
      f.webview->resources().clear();
    }
  }
  EXPECT_TRUE(f.launcher->starts.empty());
}

TEST_F(DownloadTest, UnknownResourceIds) {
  auto offered = f.call("check");
  ASSERT_TRUE(offered.ok);
  EXPECT_EQ(f.call("download", {{"rid", 12345}, {"onEvent", "__CHANNEL__:7"}}).value,
            "The resource id 12345 is invalid.");
  EXPECT_EQ(
      f.call("install", {{"updateRid", offered.value["rid"]}, {"bytesRid", offered.value["rid"]}})
          .value,
      "The resource id " + offered.value["rid"].dump() + " is invalid.");
}

// 0 ends the request before it is sent; a limit past what the client takes
// is held at its largest and lets the package arrive.
TEST_F(DownloadTest, TimeLimitEdgeValues) {
  EXPECT_EQ(download({{"timeout", 0}}).value,
            "error sending request for url (" + server.url("/pkg") + ")");
  for (std::uint64_t limit : {std::uint64_t{4294968296}, std::uint64_t{9223372036854775808u},
                              std::uint64_t{18446744073709551615u}}) {
    auto answer = download({{"timeout", limit}});
    EXPECT_TRUE(answer.ok) << limit << ": " << answer.value;
  }
}

TEST(ReasonPhrase, StandardPhrasesOrNone) {
  using updater::reason_phrase;
  const std::pair<long, const char*> known[] = {{103, "Early Hints"},
                                                {200, "OK"},
                                                {404, "Not Found"},
                                                {425, "Too Early"},
                                                {451, "Unavailable For Legal Reasons"},
                                                {511, "Network Authentication Required"}};
  for (const auto& [code, text] : known) EXPECT_EQ(reason_phrase(code), text) << code;
  for (long unassigned : {0L, 99L, 104L, 306L, 419L, 599L, 1000L})
    EXPECT_EQ(reason_phrase(unassigned), std::nullopt) << unassigned;
}

TEST(ContentLength, CountsOnlyAPlainUnsignedNumber) {
  using updater::parse_content_length;
  EXPECT_EQ(parse_content_length("42"), 42u);
  EXPECT_EQ(parse_content_length("+42"), 42u);
  EXPECT_EQ(parse_content_length("18446744073709551615"), 18446744073709551615u);
  for (const char* bad : {"", "+", "-", "-1", "4x", "18446744073709551616", " 4", "4\x80"})
    EXPECT_EQ(parse_content_length(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace kavrin::testing
