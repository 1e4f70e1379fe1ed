// A bridge over a fake web view labelled "main", with grants for a plug-in
// "echo" that answers with what it was sent: "args" with its body, "channel"
// through the channel named by its "onEvent" argument.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "context/grant_table.hpp"
#include "main/bridge/bridge.hpp"
#include "main/bridge/post_message_transport.hpp"
#include "main/bridge/scheme_transport.hpp"
#include "main/fake_webview.hpp"

namespace kavrin::fuzz {

inline constexpr const char* invoke_key = "0123456789abcdefghij";
inline constexpr const char* service_origin = "https://app.kavrin.example";

struct BridgeHarness {
  BridgeHarness()
      : webview(std::make_shared<testing::FakeWebView>("main", "main")),
        grants(make_grants()),
        bridge(settings(), grants, plugins, webviews) {
    webviews.add(webview);
    plugins.add_plugin(make_channel_plugin(bridge.channels()));
    Plugin echo;
    echo.name = "echo";
    echo.commands = [](std::string_view command, Invocation invocation) {
      const auto& body = invocation.call().body;
      if (command == "args") {
        if (auto* json = std::get_if<nlohmann::json>(&body)) invocation.resolve(*json);
        else invocation.resolve_bytes(std::get<Bytes>(body));
      } else if (command == "channel") {
        auto channel = invocation.channel_arg("onEvent");
        if (!channel) return invocation.reject(channel.error()), true;
        (void)channel->send_json({{"echo", true}});
        invocation.resolve(nlohmann::json(nullptr));
      } else {
        return false;
      }
      return true;
    };
    plugins.add_plugin(std::move(echo));
  }

  static GrantTable make_grants() {
    GrantTable table;
    auto origin = compile_origin_pattern(std::string(service_origin) + "/*");
    for (const char* command : {"plugin:echo|args", "plugin:echo|channel", "plugin:missing|run",
                                "plugin:__KAVRIN_CHANNEL__|fetch"}) {
      GrantList list;
      list.push_back(std::make_shared<Grant>(
          Grant{std::nullopt, {*compile_window_pattern("main")}, {}, LocalContext{}}));
      list.push_back(std::make_shared<Grant>(
          Grant{std::nullopt, {*compile_window_pattern("main")}, {}, RemoteContext{*origin}}));
      (void)insert_grant(table, command, std::move(list));
    }
    return table;
  }

  static BridgeSettings settings() {
    BridgeSettings s;
    s.invoke_key = invoke_key;
    s.platform = Platform::linux;
    s.frontend = *parse_url(std::string(service_origin) + "/");
    s.scheme_names = {"ipc"};
    return s;
  }

  std::shared_ptr<testing::FakeWebView> webview;
  GrantTable grants;
  PluginList plugins;
  WebViewRegistry webviews;
  Bridge bridge;
};

}  // namespace kavrin::fuzz
