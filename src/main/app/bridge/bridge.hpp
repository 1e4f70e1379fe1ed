// The program's side of the script bridge: what the transports and the access
// check share. One per application, built by the application from the
// application context; the transports of every web view call into it.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/url.hpp"
#include "context/grant_table.hpp"
#include "main/app/bridge/channel_data_store.hpp"
#include "main/app/bridge/platform_kind.hpp"
#include "main/app/bridge/plugin.hpp"
#include "main/app/bridge/webview_registry.hpp"

namespace kavrin {

struct BridgeSettings {
  std::string invoke_key;
  Platform platform = current_platform();
  // Where the page comes from (the build settings' front-end location); pages
  // of its scheme, host and port are the program's own. Absent: the asset host.
  std::optional<Url> frontend;
  // The URL schemes registered for the web views (for example "ipc").
  std::vector<std::string> scheme_names;
};

class Bridge {
 public:
  // `grants`, `plugins` and `webviews` must outlive the bridge.
  Bridge(BridgeSettings settings, const GrantTable& grants, PluginList& plugins,
         WebViewRegistry& webviews)
      : settings_(std::move(settings)), grants_(grants), plugins_(plugins), webviews_(webviews) {}

  const BridgeSettings& settings() const { return settings_; }
  PluginList& plugins() { return plugins_; }
  WebViewRegistry& webviews() { return webviews_; }
  const std::shared_ptr<ChannelDataStore>& channels() const { return channels_; }

  // The handler of application commands (identifiers without "plugin:");
  // the default handles none.
  void set_app_commands(CommandHandler handler) { app_commands_ = std::move(handler); }

 private:
  friend void check_access(Bridge&, const std::shared_ptr<WebView>&, BridgeCall,
                           std::shared_ptr<Responder>);

  BridgeSettings settings_;
  std::mutex access_mutex_;  // held while the grant table is read
  const GrantTable& grants_;
  PluginList& plugins_;
  WebViewRegistry& webviews_;
  std::shared_ptr<ChannelDataStore> channels_ = std::make_shared<ChannelDataStore>();
  CommandHandler app_commands_;
};

// The dispatch of every parsed call, in this order: local or remote caller,
// invoke key (a wrong key is dropped with one stderr line and no answer),
// grants (denied map, then allowed), command split, access gate, hand-over to
// the plug-in of that name or the refusal text. Answers go through `responder`.
void check_access(Bridge& bridge, const std::shared_ptr<WebView>& webview, BridgeCall call,
                  std::shared_ptr<Responder> responder);

// The channel plug-in, registered by the application under "__KAVRIN_CHANNEL__":
// its one command "fetch" hands over a parked body.
Plugin make_channel_plugin(std::shared_ptr<ChannelDataStore> store);

}  // namespace kavrin
