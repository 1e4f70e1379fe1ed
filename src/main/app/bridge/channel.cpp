/*
 * Turns messages from native code into JavaScript that the owning web view evaluates, aimed at one
 * page callback. Every copy of a Channel shares one State through a shared_ptr. The State holds
 * the callback id, a weak web view, that view's label, the data store and an atomic counter. Each
 * send picks direct evaluation or parking in the store plus a fetch script, depending on size. For
 * indexed channels, the State's destructor sends the end message once the last copy goes.
 */
#include "main/app/bridge/channel.hpp"

#include <atomic>

#include "main/app/bridge/bridge_literals.hpp"
#include "main/app/bridge/decimal.hpp"
#include "main/app/bridge/script_text.hpp"

namespace kavrin {

namespace lit = bridge_literals;

namespace {

constexpr std::string_view reference_prefix = "__CHANNEL__:";

// Builds "<internals>.runCallback(<id>, <argument>)" with `argument` inserted verbatim, so it must
// already be a JavaScript expression. For example, id 7 and argument "{ end: true, index: 3 }"
// give ".runCallback(7, { end: true, index: 3 })".
std::string run_callback(std::uint32_t id, std::string_view argument) {
  std::string script(lit::internals);
  script.append(".runCallback(").append(std::to_string(id)).append(", ");
  script.append(argument).append(")");
  return script;
}

std::string uint8_buffer(const Bytes& bytes) {
  // The bytes become a JSON number array, and the callback receives the ArrayBuffer behind a
  // Uint8Array built from it.
  return "new Uint8Array(" + bytes_as_json_array(bytes) + ").buffer";
}

// Invokes the fetch command for `data_id` and hands the answer, passed
// through `wrap_open`/`wrap_close`, to the callback.
std::string fetch_script(std::uint32_t id, std::uint32_t data_id, std::string_view wrap_open,
                         std::string_view wrap_close) {
  // The data id travels in a header, which the channel plugin's fetch command reads back and
  // parses as a decimal u32.
  nlohmann::json headers = {{std::string(lit::channel_id_header), std::to_string(data_id)}};
  std::string script(lit::internals);
  script.append(".invoke(").append(nlohmann::json(lit::channel_fetch_command).dump());
  script.append(", null, { headers: ").append(headers.dump()).append(" }).then((response) => ");
  script.append(lit::internals).append(".runCallback(").append(std::to_string(id)).append(", ");
  // The indexed form passes "{ message: " and ", index: N }" to wrap the fetched response, while
  // the callback form passes empty texts so the response goes alone.
  script.append(wrap_open).append("response").append(wrap_close);
  // A failed fetch is only logged to the console, and the callback never hears of it.
  script.append(")).catch(console.error)");
  return script;
}

}  // namespace

// For example, "__CHANNEL__:42" gives 42, and "__CHANNEL__:+5" gives 5 because the decimal parser
// accepts a leading "+". "__CHANNEL__:" and "__CHANNEL__:4294967296" give nothing.
std::optional<std::uint32_t> parse_channel_reference(std::string_view text) {
  if (text.size() < reference_prefix.size() || !text.starts_with(reference_prefix))
    return std::nullopt;
  return parse_decimal_u32(text.substr(reference_prefix.size()));
}

std::string invalid_channel_text(std::string_view text) {
  std::string result = "invalid channel value `";
  result.append(text).append("`, expected a string in the `__CHANNEL__:ID` format");
  return result;
}

struct Channel::State {
  std::uint32_t id;
  std::weak_ptr<WebView> webview;
  std::string label;
  std::shared_ptr<ChannelDataStore> store;
  bool indexed;
  // Shared by every copy and atomic because send may run on any thread. Each fetch_add hands out a
  // distinct index.
  std::atomic<std::uint64_t> counter{0};

  // Runs when the last Channel copy releases the State. After three sends (indexes 0, 1, 2), the
  // end message carries index 3. If the web view has gone, no end message is sent, and the
  // script's result is discarded.
  ~State() {
    if (!indexed) return;
    if (auto target = webview.lock()) {
      std::string argument = "{ end: true, index: " + std::to_string(counter.load()) + " }";
      (void)target->evaluate_script(run_callback(id, argument));
    }
  }
};

Channel Channel::indexed(std::uint32_t id, const std::shared_ptr<WebView>& webview,
                         std::shared_ptr<ChannelDataStore> store) {
  // The label is copied at creation because the store keys parked data by label, and the page's
  // fetch looks it up under its own web view's label. The web view is kept only weakly.
  std::shared_ptr<State> state(new State{id, webview, webview->label(), std::move(store), true});
  return Channel(std::move(state));
}

Channel Channel::for_callback(std::uint32_t id, const std::shared_ptr<WebView>& webview,
                              std::shared_ptr<ChannelDataStore> store) {
  std::shared_ptr<State> state(new State{id, webview, webview->label(), std::move(store), false});
  return Channel(std::move(state));
}

std::uint32_t Channel::id() const { return state_->id; }

Result<void> Channel::send_json(const nlohmann::json& value) const {
  // The replace handler puts U+FFFD in place of invalid UTF-8 instead of throwing. The true flag
  // is the mark that the fetch path passes on unchanged.
  return send(JsonText{value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), true});
}

Result<void> Channel::send(BridgeBody body) const {
  State& s = *state_;
  auto target = s.webview.lock();
  if (!target) return fail("the web view of the channel has gone");

  const auto* json = std::get_if<JsonText>(&body);
  const auto* bytes = std::get_if<Bytes>(&body);
  // JSON goes direct below 8192 characters and bytes below 1024. A 1024-byte body is therefore
  // stored and fetched. Bytes take up to four characters each in the JSON array that uint8_buffer
  // builds.
  bool direct = json ? json->text.size() < channel_json_limit : bytes->size() < channel_bytes_limit;

  if (!s.indexed) {
    if (!direct) {
      // The body is stored before the script is evaluated, so the data is there when the page's
      // fetch arrives.
      std::uint32_t data_id = s.store->store(s.label, std::move(body));
      return target->evaluate_script(fetch_script(s.id, data_id, "", ""));
    }
    return target->evaluate_script(run_callback(s.id, json ? json->text : uint8_buffer(*bytes)));
  }

  // The index is taken before the size choice, so direct and fetched messages share one sequence.
  std::string index = std::to_string(s.counter.fetch_add(1));
  if (!direct) {
    std::uint32_t data_id = s.store->store(s.label, std::move(body));
    return target->evaluate_script(
        fetch_script(s.id, data_id, "{ message: ", ", index: " + index + " }"));
  }
  std::string argument = "{ message: ";
  argument.append(json ? json->text : uint8_buffer(*bytes))
      .append(", index: ")
      .append(index)
      .append(" }");
  return target->evaluate_script(run_callback(s.id, argument));
}

}  // namespace kavrin
