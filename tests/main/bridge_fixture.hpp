// A bridge over a fake web view labelled "main", a small grant table and a
// plug-in "echo" that answers its "args" command with its arguments.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "context/grant_table.hpp"
#include "main/app/bridge/bridge.hpp"
#include "main/app/bridge/post_message_transport.hpp"
#include "main/app/bridge/scheme_transport.hpp"
#include "main/bridge_setup.hpp"
#include "main/fake_webview.hpp"

namespace kavrin::testing {

// Drops every header of that name, in any case, so that a test can set its own.
inline void erase_header(HeaderList& headers, std::string_view name) {
  std::erase_if(headers, [name](const auto& header) { return ascii_iequals(header.first, name); });
}

struct BridgeFixture {
  explicit BridgeFixture(std::string window_label = "main")
      : webview(std::make_shared<FakeWebView>("main", std::move(window_label))),
        grants(make_test_grants({"plugin:echo|args", "plugin:echo|bytes", "plugin:echo|json",
                                 "plugin:echo|unknown", "plugin:missing|run"})),
        bridge(settings(), grants, plugins, webviews) {
    webviews.add(webview);
    plugins.add_plugin(make_channel_plugin(bridge.channels()));
    Plugin echo;
    echo.name = "echo";
    echo.commands = [this](std::string_view command, Invocation invocation) {
      ++echo_calls;
      if (command == "args") {
        invocation.resolve(std::get<nlohmann::json>(invocation.call().body));
      } else if (command == "bytes") {
        invocation.resolve_bytes(next_bytes);
      } else if (command == "json") {
        invocation.resolve_json_text(next_json);
      } else {
        return false;
      }
      return true;
    };
    plugins.add_plugin(std::move(echo));
  }

  static BridgeSettings settings() { return test_bridge_settings(); }

  // A well-formed scheme request for `command` from the service's page.
  static platform::WebRequest scheme_request(std::string command, std::string body = "{}") {
    platform::WebRequest r;
    r.method = "POST";
    r.url = "ipc://localhost/" + command;
    r.headers = {{"Content-Type", "application/json"},
                 {"Kavrin-Invoke-Key", test_key},
                 {"Origin", service_origin},
                 {"Kavrin-Callback", "1"},
                 {"Kavrin-Error", "2"}};
    r.body.assign(body.begin(), body.end());
    return r;
  }

  // Sends a scheme request and returns its answer (nothing when dropped).
  std::optional<platform::WebResponse> send(platform::WebRequest request) {
    std::optional<platform::WebResponse> answer;
    handle_scheme_request(bridge, "main", std::move(request),
                          [&](platform::WebResponse r) { answer = std::move(r); });
    return answer;
  }

  void post(const std::string& text, std::string url = std::string(service_origin) + "/page") {
    handle_post_message(bridge, "main", text, url);
  }

  std::shared_ptr<FakeWebView> webview;
  GrantTable grants;
  PluginList plugins;
  WebViewRegistry webviews;
  Bridge bridge;
  int echo_calls = 0;
  Bytes next_bytes;
  std::string next_json;
};

}  // namespace kavrin::testing
