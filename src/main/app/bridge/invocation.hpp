// What a plug-in command handler receives: the command, the call, the web
// view that made it, and the call's one answer.
//
// An Invocation may be moved to a worker and answered there. The web view is
// held weakly: an answer to a web view that has gone does nothing. Only the
// first answer counts.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "context/grant_table.hpp"
#include "main/app/bridge/arguments.hpp"
#include "main/app/bridge/bridge_call.hpp"
#include "main/app/bridge/channel.hpp"
#include "main/app/bridge/channel_data_store.hpp"
#include "main/app/bridge/responder.hpp"
#include "main/app/bridge/webview.hpp"

namespace kavrin {

class Invocation {
 public:
  Invocation(std::string command, BridgeCall call, const std::shared_ptr<WebView>& webview,
             std::shared_ptr<Responder> responder, std::shared_ptr<ChannelDataStore> channels,
             std::optional<FoundGrants> grants = std::nullopt);

  // The command name: for "plugin:updater|check" this is "check".
  const std::string& command() const { return command_; }
  const BridgeCall& call() const { return call_; }
  // The calling web view, or null once it has gone.
  std::shared_ptr<WebView> webview() const { return webview_.lock(); }
  // The grants that let the call through (none for a call that needs none).
  const std::optional<FoundGrants>& grants() const { return grants_; }

  void resolve(const nlohmann::json& value) const;
  void resolve(const nlohmann::ordered_json& value) const;
  // `text` must be valid JSON.
  void resolve_json_text(std::string text) const;
  void resolve_bytes(Bytes bytes) const;
  // Rejects with `text` as a JSON string.
  void reject(std::string text) const;
  void respond(BridgeAnswer answer) const;

  // Named arguments of the JSON body (see arguments.hpp for the texts).
  template <class T>
  Result<T> arg(std::string_view name) const {
    return read_argument<T>(call_, command_, name);
  }
  template <class T>
  Result<std::optional<T>> optional_arg(std::string_view name) const {
    return read_optional_argument<T>(call_, command_, name);
  }
  // A channel passed by the page as "__CHANNEL__:<id>".
  Result<Channel> channel_arg(std::string_view name) const;

 private:
  std::string command_;
  BridgeCall call_;
  std::weak_ptr<WebView> webview_;
  std::shared_ptr<Responder> responder_;
  std::shared_ptr<ChannelDataStore> channels_;
  std::optional<FoundGrants> grants_;
};

}  // namespace kavrin
