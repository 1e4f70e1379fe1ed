// A bridge over a fake web view labelled "main", with grants for a plug-in
// "echo" that answers with what it was sent: "args" with its body, "channel"
// through the channel named by its "onEvent" argument.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "context/grant_table.hpp"
#include "main/app/bridge/bridge.hpp"
#include "main/app/bridge/post_message_transport.hpp"
#include "main/app/bridge/scheme_transport.hpp"
#include "main/bridge_setup.hpp"
#include "main/fake_webview.hpp"

namespace kavrin::fuzz {

using testing::service_origin;
inline constexpr const char* invoke_key = testing::test_key;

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
        if (auto* json = std::get_if<nlohmann::json>(&body))
          invocation.resolve(*json);
        else
          invocation.resolve_bytes(std::get<Bytes>(body));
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
    return testing::make_test_grants({"plugin:echo|args", "plugin:echo|channel",
                                      "plugin:missing|run", "plugin:__KAVRIN_CHANNEL__|fetch"});
  }

  static BridgeSettings settings() { return testing::test_bridge_settings(); }

  std::shared_ptr<testing::FakeWebView> webview;
  GrantTable grants;
  PluginList plugins;
  WebViewRegistry webviews;
  Bridge bridge;
};

}  // namespace kavrin::fuzz
