// Update servers that fail on purpose: each fault ends the check, the download
// and download_and_install with the HTTP client's text, leaves no downloaded
// bytes and no installer file behind, and the plug-in keeps answering.
#include <gtest/gtest.h>

#include "main/update_fixture.hpp"
#include "main/update_raw_server.hpp"

namespace kavrin::testing {
namespace {

using nlohmann::json;

constexpr std::size_t announced = 100000;

std::string head(std::size_t length) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
         std::to_string(length) + "\r\nConnection: close\r\n\r\n";
}

// Every misbehaviour but the wrong host name, chosen by the request's path.
void misbehave(const std::string& target, RawConnection& c) {
  const std::string part(announced / 3, 'K');
  if (target == "/reset") {
    c.write(head(announced) + part);
    // Let the piece arrive before the RST, which would otherwise discard it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    c.reset();
  } else if (target == "/short") {
    c.write(head(announced) + part);  // then an orderly close, far short of the length
  } else if (target == "/trickle") {
    c.write(head(1000) + "K");
    for (int i = 0; i < 250 && c.write("K"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } else if (target.starts_with("/break-after/")) {
    // "/break-after/103,404": those heads, the last announcing a body that
    // never comes, then a reset.
    std::string heads = target.substr(13);
    for (std::size_t at = 0; at < heads.size(); at += 4) {
      const std::string code = heads.substr(at, 3);
      c.write("HTTP/1.1 " + code +
              (code[0] == '1' ? " Interim\r\n\r\n" : " Final\r\nContent-Length: 100\r\n\r\n"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    c.reset();
  } else if (target == "/loop") {
    c.write(
        "HTTP/1.1 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  }
}

// A complete, correct answer: only the certificate is wrong.
void answer_well(const std::string&, RawConnection& c) {
  c.write(head(announced) + std::string(announced, 'K'));
}

struct FaultTest : ::testing::Test {
  FaultTest() {
    server.routes().Get("/manifest", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(
          manifest_text("1.6.0", package_url, f.key.signature_text(std::string(announced, 'K'))),
          "application/json");
    });
    server.start();
  }

  // The plug-in still serves a good check after a failure.
  void expect_still_answering(const std::string& name) {
    f.endpoints({server.url("/manifest")});
    auto answer = f.call("check");
    EXPECT_TRUE(answer.ok && answer.value.is_object()) << name << ": " << answer.value;
  }

  TestServer server;
  UpdateFixture f;
  RawTlsServer faulty{misbehave};
  std::pair<std::string, std::string> other_certificate =
      certificate_for_host("updates.other.example");
  RawTlsServer other_host{answer_well, other_certificate.first, other_certificate.second};
  std::string package_url = server.url("/unused");
};

TEST_F(FaultTest, EachFaultEndsTheCommandWithItsTextAndLeavesNothing) {
  const std::string decoding = "error decoding response body";
  struct Case {
    std::string name;
    std::string url;
    std::string text;
    json options;  // extra arguments of every call
    // The announced length when pieces arrived before the fault.
    std::optional<std::size_t> started;
  } cases[] = {
      {"reset mid-body", faulty.url("/reset"), decoding, json::object(), announced},
      {"unfulfilled length", faulty.url("/short"), decoding, json::object(), announced},
      {"trickle past the limit", faulty.url("/trickle"), decoding, {{"timeout", 300}}, 1000},
      {"redirect loop",
       faulty.url("/loop"),
       "error following redirect for url (" + faulty.url("/loop") + ")",
       json::object(),
       {}},
      {"certificate for another host",
       other_host.url("/pkg"),
       "error sending request for url (" + other_host.url("/pkg") + ")",
       json::object(),
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f.webview->resources().clear();

    // The manifest request itself.
    f.endpoints({c.url});
    auto checked = f.call("check", c.options);
    EXPECT_FALSE(checked.ok);
    EXPECT_EQ(checked.value, c.text);
    expect_still_answering(c.name);

    // The package request, alone and followed by the launch.
    package_url = c.url;
    for (const char* command : {"download", "download_and_install"}) {
      SCOPED_TRACE(command);
      f.webview->resources().clear();
      auto offered = f.call("check");
      ASSERT_TRUE(offered.ok) << offered.value;
      f.webview->clear_scripts();
      json args = c.options;
      args["rid"] = offered.value["rid"];
      args["onEvent"] = "__CHANNEL__:7";
      auto answer = f.call(command, args);
      EXPECT_FALSE(answer.ok);
      EXPECT_EQ(answer.value, c.text);
      EXPECT_EQ(f.webview->resources().size(), 1u);  // the record only, no bytes
      auto events = f.events();
      EXPECT_EQ(!events.empty(), c.started.has_value());
      if (c.started) {
        EXPECT_EQ(events.front(), R"({"event":"Started","data":{"contentLength":)" +
                                      std::to_string(*c.started) + "}}");
      }
      for (const std::string& e : events) EXPECT_NE(e, R"({"event":"Finished"})");
      expect_still_answering(c.name);
    }
    EXPECT_TRUE(std::filesystem::is_empty(f.temp));
    EXPECT_TRUE(f.launcher->starts.empty());
    EXPECT_EQ(f.pre_exit_calls, 0);
  }
}

// The head decides before the body: an answer outside 2xx whose connection
// breaks before its first body byte is still that answer, a 2xx one is a body
// that cannot be read, and an interim 1xx alone is no answer at all.
TEST_F(FaultTest, AConnectionThatBreaksBeforeTheBodyKeepsTheAnswersStatus) {
  struct Case {
    std::string heads;
    std::string check_text;
    std::string download_text;
  } cases[] = {
      {"404", "Could not fetch a valid release JSON from the remote",
       "`Download request failed with status: 404 Not Found`"},
      {"425", "Could not fetch a valid release JSON from the remote",
       "`Download request failed with status: 425 Too Early`"},
      {"103,500", "Could not fetch a valid release JSON from the remote",
       "`Download request failed with status: 500 Internal Server Error`"},
      {"200", "error decoding response body", "error decoding response body"},
      {"103", "", ""},  // a request error, with the address
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heads);
    const std::string url = faulty.url("/break-after/" + c.heads);
    const std::string request_error = "error sending request for url (" + url + ")";
    f.endpoints({url});
    EXPECT_EQ(f.call("check").value, c.check_text.empty() ? request_error : c.check_text);

    package_url = url;
    f.endpoints({server.url("/manifest")});
    auto offered = f.call("check");
    ASSERT_TRUE(offered.ok) << offered.value;
    f.webview->clear_scripts();
    auto answer = f.call("download", {{"rid", offered.value["rid"]}, {"onEvent", "__CHANNEL__:7"}});
    EXPECT_EQ(answer.value, c.download_text.empty() ? request_error : c.download_text);
    EXPECT_TRUE(f.events().empty());
    f.webview->resources().clear();
  }
}

}  // namespace
}  // namespace kavrin::testing
