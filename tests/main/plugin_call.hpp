// Calls into a built application the way the page makes them (the scheme
// transport, from the service's origin), waiting a bounded time for answers
// that come from worker threads; and calls straight into a plug-in's handler.
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "main/app/app.hpp"
#include "main/app/bridge/scheme_transport.hpp"
#include "main/bridge_readers.hpp"
#include "main/fake_webview.hpp"

namespace kavrin::testing {

struct PluginAnswer {
  bool ok = false;
  nlohmann::json value;

  friend bool operator==(const PluginAnswer&, const PluginAnswer&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const PluginAnswer& answer) {
  return out << (answer.ok ? "ok " : "error ") << answer.value.dump();
}

inline PluginAnswer answer_ok(nlohmann::json value) { return {true, std::move(value)}; }
inline PluginAnswer answer_error(std::string text) { return {false, std::move(text)}; }

// Nothing when no answer came within five seconds.
inline std::optional<PluginAnswer> call_plugin(
    App& app, const std::string& command, const nlohmann::json& args = nlohmann::json::object()) {
  platform::WebRequest request;
  request.method = "POST";
  request.url = "ipc://localhost/" + command;
  request.headers = {{"Content-Type", "application/json"},
                     {"Kavrin-Invoke-Key", app.invoke_key()},
                     {"Origin", "https://app.kavrin.example"},
                     {"Kavrin-Callback", "1"},
                     {"Kavrin-Error", "2"}};
  const std::string body = args.dump();
  request.body.assign(body.begin(), body.end());
  auto promise = std::make_shared<std::promise<PluginAnswer>>();
  auto future = promise->get_future();
  handle_scheme_request(
      app.bridge(), "main", std::move(request), [promise](platform::WebResponse r) {
        PluginAnswer answer;
        const std::string* status = response_header(r, "Kavrin-Response");
        answer.ok = status && *status == "ok";
        answer.value = nlohmann::json::parse(r.body.begin(), r.body.end(), nullptr, false);
        if (answer.value.is_discarded()) answer.value = std::string(r.body.begin(), r.body.end());
        promise->set_value(std::move(answer));
      });
  if (future.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return std::nullopt;
  return future.get();
}

// What `handler` does with `word` at once, called from a web view: "not
// handled", "no answer" (yet), "ok <JSON text>" or "error <JSON text>".
inline std::string handler_answer(const CommandHandler& handler, const std::string& word,
                                  nlohmann::json args = nlohmann::json::object()) {
  auto webview = std::make_shared<FakeWebView>();
  BridgeCall call;
  call.body = std::move(args);
  std::optional<BridgeAnswer> answered;
  bool handled =
      handler(word, Invocation(word, std::move(call), webview,
                               Responder::make([&](BridgeAnswer a) { answered = a; }), nullptr));
  if (!handled) return answered ? "not handled, yet answered" : "not handled";
  if (!answered) return "no answer";
  if (auto* ok = std::get_if<JsonText>(&*answered)) return "ok " + ok->text;
  if (auto* failure = std::get_if<BridgeFailure>(&*answered))
    return "error " + failure->value.dump();
  return "bytes";
}

}  // namespace kavrin::testing
