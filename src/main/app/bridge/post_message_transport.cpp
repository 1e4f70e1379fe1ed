/*
 * Reads a call that a page posts as JSON text and builds the responder that answers by running a
 * script in the same web view. handle_post_message finds the web view, parses the message and the
 * document URL, then passes the call and a responder to check_access. The responder returns JSON
 * or bytes inline through callback_script or through a channel, and sends failures to the error
 * callback.
 */
#include "main/app/bridge/post_message_transport.hpp"

#include <map>

#include "base/http_header.hpp"
#include "base/json_reader.hpp"
#include "main/app/bridge/bridge_literals.hpp"
#include "main/app/bridge/channel.hpp"
#include "main/app/bridge/script_text.hpp"

namespace kavrin {

namespace lit = bridge_literals;

namespace {

// Position of options in the array form: cmd 0, callback 1, error 2, payload 3, options 4, key 5.
constexpr std::size_t options_index = 4;

// Repeated keys matter in the message itself and in its options; the
// payload and the headers keep the last value like any JSON object.
bool refuse_duplicates(std::size_t depth, std::string_view key, std::size_t index) {
  // Depth 0 is the message itself. At depth 1 only the options object is strict, whether it is
  // reached by the key "options" in the object form or at position 4 in the array form. A repeated
  // key inside payload or headers is therefore accepted.
  return depth == 0 ||
         (depth == 1 && (key == "options" || (key.empty() && index == options_index)));
}

template <class Read>
auto read_field(const std::optional<json::Value>& value, std::string_view name, Read read)
    -> decltype(read(*value)) {
  // An absent field becomes a missing-field error naming it; a present one is handed to the reader
  // unchanged.
  if (!value) return json::missing_field(name);
  return read(*value);
}

Result<void> read_options(const json::Value& options, PostedMessage& message) {
  // A null options value counts as no options; a null headers or flag likewise leaves the
  // defaults.
  if (options.is_null()) return {};
  if (!options.is_object()) return json::invalid_type(options, "bridge options");
  if (auto headers = options.find("headers"); headers && !headers->is_null()) {
    if (!headers->is_object()) return json::invalid_type(*headers, "a map");
    // Repeated header names keep their last value, as in any JSON object,
    // and are read in the order of their names.
    std::map<std::string_view, json::Value> last;
    // A later member overwrites an earlier one of the same name, and the map then yields names
    // sorted, so {"b":"1","a":"2","b":"3"} gives a=2 then b=3.
    for (std::size_t i = 0; i < headers->size(); ++i)
      last.insert_or_assign(headers->key(i), headers->member(i));
    for (const auto& [name, value] : last) {
      auto text = json::read<std::string>(value);
      if (!text) return std::move(text).take_error();
      if (!is_valid_header_name(name) || !is_valid_header_value(*text))
        return fail("invalid header `" + std::string(name) + "` `" + *text + "`");
      message.headers.emplace_back(name, std::move(text).value());
    }
  }
  if (auto blocked = options.find("customProtocolIpcBlocked"); blocked && !blocked->is_null()) {
    auto flag = json::read<bool>(*blocked);
    if (!flag) return std::move(flag).take_error();
    message.custom_protocol_ipc_blocked = *flag;
  }
  return {};
}

}  // namespace

Result<PostedMessage> parse_posted_message(std::string_view text) {
  auto parsed = json::Document::parse(text, refuse_duplicates);
  if (!parsed) return std::move(parsed).take_error();
  const json::Value root = parsed->root();

  // In the order of the positional form.
  static const json::FieldSet fields(
      {{"cmd"}, {"callback"}, {"error"}, {"payload"}, {"options"}, {lit::invoke_key_field}});
  // Indexed like the field set above; a slot stays empty when the message lacks that field.
  std::optional<json::Value> found[6];
  if (auto read = json::read_record(root, fields, "a bridge message", "6 elements",
                                    [&found](std::size_t field, const json::Value& value) {
                                      found[field] = value;
                                      return Result<void>();
                                    });
      !read)
    return std::move(read).take_error();
  auto& [cmd, callback, error, payload, options, key] = found;

  PostedMessage message;
  auto c = read_field(cmd, "cmd", json::read<std::string>);
  if (!c) return std::move(c).take_error();
  message.cmd = std::move(*c);
  auto cb = read_field(callback, "callback", json::read<std::uint32_t>);
  if (!cb) return std::move(cb).take_error();
  message.callback = *cb;
  auto er = read_field(error, "error", json::read<std::uint32_t>);
  if (!er) return std::move(er).take_error();
  message.error = *er;
  if (!payload) return json::missing_field("payload");
  message.payload = payload->to_json();
  if (options) {
    auto read = read_options(*options, message);
    if (!read) return std::move(read).take_error();
  }
  auto k = read_field(key, lit::invoke_key_field, json::read<std::string>);
  if (!k) return std::move(k).take_error();
  message.invoke_key = std::move(*k);
  return message;
}

std::string callback_script(std::uint32_t id, std::string_view json_text) {
  std::string script(lit::internals);
  script.append(".runCallback(").append(std::to_string(id)).append(", ");
  // The size test also guarantees that front() has a character. A 20,000-byte text starting with
  // '[' takes the converted form unless that reaches max_script_value bytes, while "42" is
  // appended as is, giving runCallback(7, 42) for id 7.
  if (json_text.size() > json_parse_form_threshold &&
      (json_text.front() == '{' || json_text.front() == '[')) {
    std::string value = json_to_script_value(json_text);
    if (value.size() < max_script_value) return script.append(value).append(")");
  }
  return script.append(json_text).append(")");
}

std::shared_ptr<Responder> make_post_message_responder(const std::shared_ptr<WebView>& webview,
                                                       std::string command, std::uint32_t callback,
                                                       std::uint32_t error,
                                                       bool custom_protocol_ipc_blocked,
                                                       std::shared_ptr<ChannelDataStore> channels) {
  // The channel-fetch command's own answer is never put into a channel, and a page that blocked
  // custom-protocol IPC gets every answer inline.
  bool channel_allowed = command != lit::channel_fetch_command && !custom_protocol_ipc_blocked;
  return Responder::make([weak = std::weak_ptr<WebView>(webview), channel_allowed, callback, error,
                          channels = std::move(channels)](BridgeAnswer answer) {
    // Only a weak reference is captured, so a pending answer does not keep the web view alive;
    // once the web view has gone the answer is dropped.
    auto target = weak.lock();
    if (!target) return;
    if (auto* text = std::get_if<JsonText>(&answer)) {
      // The text goes into a script: it must be JSON and nothing more.
      if (!text->serialised) {
        // An unserialised text is checked by parsing it; on failure the error callback receives
        // the parse error as JSON text instead of the answer.
        auto valid = json::Document::parse(text->text);
        if (!valid) {
          (void)target->evaluate_script(callback_script(error, to_json_text(valid.error())));
          return;
        }
      }
      // Objects and arrays may travel through a channel; numbers, strings, booleans and null are
      // always run inline.
      bool compound = !text->text.empty() && (text->text[0] == '{' || text->text[0] == '[');
      if (compound && channel_allowed) {
        (void)Channel::for_callback(callback, target, channels).send(std::move(*text));
        return;
      }
      (void)target->evaluate_script(callback_script(callback, text->text));
    } else if (auto* bytes = std::get_if<Bytes>(&answer)) {
      if (channel_allowed) {
        (void)Channel::for_callback(callback, target, channels).send(std::move(*bytes));
        return;
      }
      (void)target->evaluate_script(callback_script(callback, bytes_as_json_array(*bytes)));
    } else {
      // The replace handler substitutes invalid UTF-8 instead of throwing, so the error value
      // still reaches the page.
      std::string value = std::get<BridgeFailure>(answer).value.dump(
          -1, ' ', false, nlohmann::json::error_handler_t::replace);
      (void)target->evaluate_script(callback_script(error, value));
    }
  });
}

void handle_post_message(Bridge& bridge, std::string_view label, std::string_view text,
                         std::string_view document_url) {
  auto webview = bridge.webviews().find(label);
  if (!webview) return;

  auto message = parse_posted_message(text);
  if (!message) {
    (void)webview->evaluate_script("console.error(" + to_json_text(message.error()) + ")");
    return;
  }
  auto url = parse_url(document_url);
  if (!url) return;

  BridgeCall call;
  call.command = std::move(message->cmd);
  call.callback = message->callback;
  call.error = message->error;
  call.url = std::move(*url);
  call.body = std::move(message->payload);
  call.headers = std::move(message->headers);
  call.invoke_key = std::move(message->invoke_key);
  auto responder =
      make_post_message_responder(webview, call.command, call.callback, call.error,
                                  message->custom_protocol_ipc_blocked, bridge.channels());
  check_access(bridge, webview, std::move(call), std::move(responder));
}

}  // namespace kavrin
