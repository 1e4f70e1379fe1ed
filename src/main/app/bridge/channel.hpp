// A channel: a stream of messages from native code to one callback of the
// page. Small messages are evaluated in the page directly; large ones are
// parked in the ChannelDataStore and fetched by the page over the scheme
// transport. Copies share one message counter; when the last copy of an
// indexed channel goes, the page gets the end message.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "main/app/bridge/bridge_call.hpp"
#include "main/app/bridge/channel_data_store.hpp"
#include "main/app/bridge/webview.hpp"

namespace kavrin {

// Direct evaluation below these sizes; fetched at or above them.
inline constexpr std::size_t channel_json_limit = 8192;
inline constexpr std::size_t channel_bytes_limit = 1024;

// The callback id of "__CHANNEL__:<id>", or nothing for an invalid reference.
std::optional<std::uint32_t> parse_channel_reference(std::string_view text);

// "invalid channel value `<text>`, expected a string in the `__CHANNEL__:ID` format"
std::string invalid_channel_text(std::string_view text);

class Channel {
 public:
  // A channel made from a page reference: messages carry indexes, and an end
  // message follows the last copy.
  static Channel indexed(std::uint32_t id, const std::shared_ptr<WebView>& webview,
                         std::shared_ptr<ChannelDataStore> store);
  // A channel on a bare callback id (post-message answers): no index, no end.
  static Channel for_callback(std::uint32_t id, const std::shared_ptr<WebView>& webview,
                              std::shared_ptr<ChannelDataStore> store);

  std::uint32_t id() const;

  // Delivers one message. Callable from any thread. Fails only when the
  // script cannot be handed to the web view (also when it has gone).
  Result<void> send(BridgeBody body) const;
  Result<void> send_json(const nlohmann::json& value) const;

 private:
  struct State;
  explicit Channel(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace kavrin
