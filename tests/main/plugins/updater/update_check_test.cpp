// The update check against a real HTTPS server on loopback.
#include "main/plugins/updater/update_check.hpp"

#include <gtest/gtest.h>

#include <mutex>

#include "main/update_fixture.hpp"

namespace kavrin::testing {
namespace {

using nlohmann::json;

struct CheckTest : ::testing::Test {
  CheckTest() {
    auto& r = server.routes();
    r.Get("/manifest/(.*)", [this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.set_content(manifest_text(req.matches[1], server.url("/pkg"), "c2ln"),
                      "application/json");
    });
    r.Get("/status/(\\d+)", [this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.status = std::stoi(req.matches[1]);
    });
    r.Get("/placeholders/.*", [this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.status = 204;
    });
    r.Get("/html", [this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.set_content("<html>maintenance</html>", "text/html");
    });
    r.Get("/noversion", [this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.set_content(R"({"notes":"x","url":"https://a.example/p","signature":"s"})",
                      "application/json");
    });
    r.Get("/hop/(\\d+)", [this](const httplib::Request& req, httplib::Response& res) {
      int left = std::stoi(req.matches[1]);
      res.set_redirect(left == 0 ? server.url("/manifest/1.6.0")
                                 : server.url("/hop/" + std::to_string(left - 1)));
    });
    r.Get("/slow-head", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      res.set_content("{}", "application/json");
    });
    r.Get("/slow-body", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink& sink) {
        sink.write("{\"version\":", 11);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        sink.write("\"1.6.0\"}", 8);
        sink.done();
        return true;
      });
    });
    server.start();
  }

  void record(const httplib::Request& req) {
    std::lock_guard lock(mutex);
    paths.push_back(req.path);
    last_headers = req.headers;
    last_target = req.target;
  }

  TestServer server;
  UpdateFixture f;
  std::mutex mutex;
  std::vector<std::string> paths;
  httplib::Headers last_headers;
  std::string last_target;  // as sent, before any decoding
};

TEST_F(CheckTest, OfferedUpdateIsAnsweredAndKeptUnderAFreshRid) {
  f.endpoints({server.url("/manifest/1.6.0")});
  auto first = f.call("check");
  ASSERT_TRUE(first.ok) << first.value;
  EXPECT_EQ(first.value["currentVersion"], "1.5.0");
  EXPECT_EQ(first.value["version"], "1.6.0");
  EXPECT_EQ(first.value["date"], "2020-06-22T19:25:57.5Z");
  EXPECT_EQ(first.value["body"], "Faster sync");
  EXPECT_EQ(first.value["rawJson"].begin().key(), "notes");  // members sorted by name
  auto second = f.call("check");
  ASSERT_TRUE(second.ok);
  EXPECT_NE(first.value["rid"], second.value["rid"]);
  EXPECT_EQ(f.webview->resources().size(), 2u);
}

TEST_F(CheckTest, VersionRuleDecidesBetweenNullAndAnUpdate) {
  struct Case {
    const char* version;
    bool offered;
  } cases[] = {{"1.5.0", false},       {"1.5.1", true},   {"1.5.0-beta", false},
               {"1.6.0-beta.1", true}, {"1.5.0+2", true}, {"v1.6.0", true}};
  for (const Case& c : cases) {
    f.endpoints({server.url(std::string("/manifest/") + c.version)});
    auto answer = f.call("check");
    ASSERT_TRUE(answer.ok) << c.version << answer.value;
    EXPECT_EQ(answer.value.is_object(), c.offered) << c.version;
  }
}

TEST_F(CheckTest, RequestCarriesDefaultsAuthorizationAndFilledPlaceholders) {
  // Braces in the path reach the filler percent-encoded, those in the query as
  // they are; the version's "+" must not read as a blank on the server.
  f.updater->config.running = *SemVer::parse("1.5.0+build.7");
  f.endpoints({"https://us%20er:pa%3Ass@127.0.0.1:" + std::to_string(server.port()) +
               "/placeholders/{{current_version}}/{{target}}/{{arch}}/{{bundle_type}}"
               "?v={{current_version}}&t={{target}}&a={{arch}}&b={{bundle_type}}"});
  auto answer = f.call("check");
  ASSERT_TRUE(answer.ok) << answer.value;
  EXPECT_TRUE(answer.value.is_null());
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(last_target,
              "/placeholders/1.5.0%2Bbuild.7/windows/x86_64/nsis"
              "?v=1.5.0%2Bbuild.7&t=windows&a=x86_64&b=nsis");
    EXPECT_EQ(httplib::detail::get_header_value(last_headers, "Accept", 0, ""),
              std::string("application/json"));
    EXPECT_EQ(httplib::detail::get_header_value(last_headers, "User-Agent", 0, ""),
              std::string("kavrin-updater/1.5.0"));
    EXPECT_EQ(httplib::detail::get_header_value(last_headers, "Authorization", 0, ""),
              "Basic " + base64_encode("us er:pa:ss"));
  }
  // A target holding a later placeholder is filled again.
  ASSERT_TRUE(f.call("check", {{"target", "on-{{arch}}"}}).ok);
  std::lock_guard lock(mutex);
  EXPECT_EQ(last_target,
            "/placeholders/1.5.0%2Bbuild.7/on-x86_64/x86_64/nsis"
            "?v=1.5.0%2Bbuild.7&t=on-x86_64&a=x86_64&b=nsis");
}

TEST_F(CheckTest, HeadersOptionReplacesAcceptAndKeepsTheLastOfARepeatedName) {
  f.endpoints({server.url("/status/204")});
  ASSERT_TRUE(f.call("check",
                     {{"headers", json::array({json::array({"Accept", "text/plain"}),
                                               json::array({"X", "1"}), json::array({"x", "2"})})}})
                  .ok);
  std::lock_guard lock(mutex);
  EXPECT_EQ(last_headers.count("Accept"), 1u);
  EXPECT_EQ(httplib::detail::get_header_value(last_headers, "Accept", 0, ""),
            std::string("text/plain"));
  ASSERT_EQ(last_headers.count("x"), 1u);
  EXPECT_EQ(httplib::detail::get_header_value(last_headers, "x", 0, ""), std::string("2"));

  EXPECT_EQ(f.call("check", {{"headers", json::array({json::array({"bad name", "1"})})}}).value,
            "invalid HTTP header name");
  EXPECT_EQ(f.call("check", {{"headers", json::array({json::array({"x", "a\nb"})})}}).value,
            "failed to parse header value");
}

TEST_F(CheckTest, EndpointWalkFollowsTheOutcomeTable) {
  const std::string refused = "https://127.0.0.1:" + std::to_string(closed_port()) + "/latest.json";
  struct Case {
    std::vector<std::string> endpoints;
    bool ok;
    json value;
  } cases[] = {
      {{refused, server.url("/status/500")},
       false,
       "error sending request for url (" + refused + ")"},
      {{server.url("/status/500"), server.url("/status/204")}, true, nullptr},
      {{server.url("/status/204"), server.url("/manifest/1.6.0")}, true, nullptr},
      {{server.url("/status/500"), server.url("/status/404")},
       false,
       "Could not fetch a valid release JSON from the remote"},
      {{server.url("/noversion"), server.url("/status/500")}, false, "missing field `version`"},
      {{refused, server.url("/noversion")}, false, "missing field `version`"},
      {{server.url("/html"), server.url("/manifest/1.6.0")}, false, "error decoding response body"},
      {{server.url("/hop/9")}, true, "1.6.0"},  // ten redirects are followed
      {{server.url("/hop/10")},
       false,
       "error following redirect for url (" + server.url("/hop/0") + ")"},
  };
  for (const Case& c : cases) {
    f.endpoints(c.endpoints);
    auto answer = f.call("check");
    EXPECT_EQ(answer.ok, c.ok) << c.endpoints[0] << " " << answer.value;
    EXPECT_EQ(answer.value.is_object() ? answer.value["version"] : answer.value, c.value)
        << c.endpoints[0];
  }
  std::lock_guard lock(mutex);
  EXPECT_EQ(std::count(paths.begin(), paths.end(), "/manifest/1.6.0"), 1);  // not after the HTML
}

TEST_F(CheckTest, TimeoutCoversTheHeadAndTheBody) {
  f.endpoints({server.url("/slow-head"), server.url("/status/500")});
  auto head = f.call("check", {{"timeout", 300}});
  EXPECT_EQ(head.value, "error sending request for url (" + server.url("/slow-head") + ")");

  f.endpoints({server.url("/slow-body"), server.url("/manifest/1.6.0")});
  EXPECT_EQ(f.call("check", {{"timeout", 500}}).value, "error decoding response body");
  EXPECT_EQ(f.call("check").value["version"], "1.6.0");  // without a limit it waits
}

TEST_F(CheckTest, TimeLimitEdgeValues) {
  // 0 runs out before the request is sent: the endpoint never sees it.
  f.endpoints({server.url("/manifest/1.6.0")});
  EXPECT_EQ(f.call("check", {{"timeout", 0}}).value,
            "error sending request for url (" + server.url("/manifest/1.6.0") + ")");
  {
    std::lock_guard lock(mutex);
    EXPECT_TRUE(paths.empty());
  }
  // Past what the client takes, a limit is held at its largest, never cut short.
  f.endpoints({server.url("/slow-head")});
  for (std::uint64_t limit : {std::uint64_t{4294968296}, std::uint64_t{9223372036854775808u},
                              std::uint64_t{18446744073709551615u}}) {
    auto answer = f.call("check", {{"timeout", limit}});
    EXPECT_EQ(answer.value, "missing field `version`") << limit;  // its "{}" arrived
  }
}

TEST_F(CheckTest, UntrustedCertificateIsARequestError) {
  f.updater->config.extra_ca_file.clear();
  f.endpoints({server.url("/manifest/1.6.0")});
  EXPECT_EQ(f.call("check").value,
            "error sending request for url (" + server.url("/manifest/1.6.0") + ")");
}

TEST_F(CheckTest, OptionAndSetUpFailures) {
  EXPECT_EQ(f.call("check").value, "Updater does not have any endpoints set.");
  f.endpoints({server.url("/manifest/1.6.0")});
  EXPECT_EQ(f.call("check", {{"proxy", "ftp://proxy.example"}}).value, "builder error");
  EXPECT_FALSE(f.call("check", {{"proxy", "not a url"}}).ok);
  EXPECT_EQ(f.call("check", {{"target", "custom"}}).value,
            "the platform `custom` was not found in the response `platforms` object");
}

// The running executable's folder; a path without one, or no path at all,
// ends the check.
TEST(PackageExtractFolder, IsTheFolderOfTheRunningExecutable) {
  const std::pair<Result<std::string>, Result<std::filesystem::path>> rows[] = {
      {std::string("/opt/kavrin/kavrin"), std::filesystem::path("/opt/kavrin")},
      {std::string("kavrin"), fail("Failed to determine updater package extract path.")},
      {std::string(""), fail("Failed to determine updater package extract path.")},
      {fail("Permission denied (os error 13)"), fail("Permission denied (os error 13)")},
  };
  for (const auto& [executable, expected] : rows) {
    auto folder = updater::package_extract_folder(executable);
    ASSERT_EQ(folder.ok(), expected.ok());
    if (folder)
      EXPECT_EQ(*folder, *expected);
    else
      EXPECT_EQ(folder.error(), expected.error());
  }
}

}  // namespace
}  // namespace kavrin::testing
