/*
 * Holds one bridge call and sends its answer through the shared responder. Every resolve and
 * reject form funnels into respond, which drops the answer once the web view has expired.
 * channel_arg turns a reference argument into an indexed Channel that shares the same data store.
 */
#include "main/app/bridge/invocation.hpp"

namespace kavrin {

Invocation::Invocation(std::string command, BridgeCall call,
                       const std::shared_ptr<WebView>& webview,
                       std::shared_ptr<Responder> responder,
                       std::shared_ptr<ChannelDataStore> channels,
                       std::optional<FoundGrants> grants)
    : command_(std::move(command)),
      call_(std::move(call)),
      webview_(webview),
      responder_(std::move(responder)),
      channels_(std::move(channels)),
      grants_(std::move(grants)) {}

void Invocation::respond(BridgeAnswer answer) const {
  // Checked on every answer, so an invocation answered on a worker after its window closed does
  // nothing.
  if (webview_.expired()) return;  // nobody left to answer
  responder_->respond(std::move(answer));
}

void Invocation::resolve(const nlohmann::json& value) const {
  // Like send_json in channel.cpp, invalid UTF-8 is replaced rather than throwing, and the text
  // carries the true flag.
  respond(JsonText{value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), true});
}

void Invocation::resolve(const nlohmann::ordered_json& value) const {
  respond(
      JsonText{value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace), true});
}

// Here the JsonText is built without the second field, so that field takes its default.
void Invocation::resolve_json_text(std::string text) const { respond(JsonText{std::move(text)}); }

void Invocation::resolve_bytes(Bytes bytes) const { respond(std::move(bytes)); }

void Invocation::reject(std::string text) const { respond(failure_answer(std::move(text))); }

// There are three ways to fail: the argument's own error passed on, a text that is not a channel
// reference, or a web view that has gone. For example, "__CHANNEL__:9" gives an indexed channel
// with id 9.
Result<Channel> Invocation::channel_arg(std::string_view name) const {
  auto text = arg<std::string>(name);
  if (!text) return std::move(text).take_error();
  auto id = parse_channel_reference(*text);
  if (!id) return fail(invalid_channel_text(*text));
  auto target = webview_.lock();
  if (!target) return fail("failed to acquire webview reference");
  return Channel::indexed(*id, target, channels_);
}

}  // namespace kavrin
