// The fallback transport: the page posts each call as JSON text through the
// web view's message channel, and the answer comes back as a script.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "main/app/bridge/bridge.hpp"
#include "main/app/bridge/bridge_call.hpp"

namespace kavrin {

// A posted call: an object with the keys cmd, callback, error, payload,
// options and "__KAVRIN_INVOKE_KEY__", or an array of these six in that order.
struct PostedMessage {
  std::string cmd;
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  nlohmann::json payload;
  HeaderList headers;  // options.headers
  bool custom_protocol_ipc_blocked = false;
  std::string invoke_key;
};

// Reads a posted text. Repeated keys in the message or its options are
// refused; other keys are ignored; header pairs must be valid HTTP.
Result<PostedMessage> parse_posted_message(std::string_view text);

// The post-message reader of the web view `label`. An unreadable message is
// reported on the page's console and dropped, as is one whose document URL
// does not parse or whose web view has gone.
void handle_post_message(Bridge& bridge, std::string_view label, std::string_view text,
                         std::string_view document_url);

// "window.__KAVRIN_INTERNALS__.runCallback(<id>, <argument>)", where a JSON
// object or array longer than 10,240 bytes is passed through JSON.parse
// (cheaper for the engine to read than a literal), unless that form reaches
// `max_script_value` bytes.
inline constexpr std::size_t json_parse_form_threshold = 10240;
inline constexpr std::size_t max_script_value = (std::size_t{1} << 30) - 2;
std::string callback_script(std::uint32_t id, std::string_view json_text);

// The responder of the post-message transport: answers by evaluating a
// script, handing objects, arrays and bytes to a channel when allowed.
std::shared_ptr<Responder> make_post_message_responder(const std::shared_ptr<WebView>& webview,
                                                       std::string command, std::uint32_t callback,
                                                       std::uint32_t error,
                                                       bool custom_protocol_ipc_blocked,
                                                       std::shared_ptr<ChannelDataStore> channels);

}  // namespace kavrin
