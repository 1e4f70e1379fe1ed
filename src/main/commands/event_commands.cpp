/*
 * Serves the "event" command family. listen and unlisten add and drop the page's interest in a
 * named event through the application's event hub. emit and emit_to send a payload to the
 * application's web views, either with no target or with the target read from the arguments. Each
 * listener is tagged with the labels of the calling web view and its window.
 */
#include "main/app/app.hpp"
#include "main/app/bridge/command_table.hpp"
#include "main/commands/core_commands.hpp"

namespace kavrin {
namespace {

Result<EventTarget> target_arg(const Invocation& invocation) {
  // The target arrives as raw JSON and is read by read_event_target. Its failure is rewrapped as
  // an invalid-argument message that names the command and "target".
  auto value = invocation.arg<json::Document>("target");
  if (!value) return std::move(value).take_error();
  auto target = read_event_target(value->root());
  if (!target) return fail(invalid_args_text(invocation.command(), "target", target.error()));
  return target;
}

void listen_command(App* const& app, const Invocation& invocation) {
  auto name = invocation.arg<std::string>("event");
  if (!name) return invocation.reject(name.error());
  auto target = target_arg(invocation);
  if (!target) return invocation.reject(target.error());
  // The page keeps the handler itself; the argument only has to be a callback id.
  auto handler = invocation.arg<std::uint32_t>("handler");
  if (!handler) return invocation.reject(handler.error());
  // A call with no web view registers with empty labels.
  std::string webview_label, window_label;
  if (auto webview = invocation.webview()) {
    webview_label = webview->label();
    window_label = webview->window_label();
  }
  std::uint32_t id = app->events().listen(std::move(name).value(), std::move(target).value(),
                                          std::move(webview_label), std::move(window_label));
  // Answers the id the hub returned, which unlisten takes back as "eventId".
  invocation.resolve(nlohmann::json(id));
}

void unlisten_command(App* const& app, const Invocation& invocation) {
  auto name = invocation.arg<std::string>("event");
  if (!name) return invocation.reject(name.error());
  auto id = invocation.arg<std::uint32_t>("eventId");
  if (!id) return invocation.reject(id.error());
  app->events().unlisten(*name, *id);
  invocation.resolve(nlohmann::json(nullptr));
}

// emit_to reads its target first.
void emit(App& app, const Invocation& invocation, bool to_target) {
  std::optional<EventTarget> target;
  if (to_target) {
    auto read = target_arg(invocation);
    if (!read) return invocation.reject(read.error());
    target = std::move(read).value();
  }
  auto name = invocation.arg<std::string>("event");
  if (!name) return invocation.reject(name.error());
  // The payload is optional, and when absent it is sent as JSON null. A payload that cannot be
  // read still rejects the call.
  auto payload = invocation.optional_arg<nlohmann::json>("payload");
  if (!payload) return invocation.reject(payload.error());
  nlohmann::json value = payload->value_or(nullptr);
  if (target)
    app.events().emit_to(app.webviews(), *target, *name, value);
  else
    app.events().emit(app.webviews(), *name, value);
  invocation.resolve(nlohmann::json(nullptr));
}

// emit and emit_to share one body; only emit_to reads a target, and it does so before the event
// name.
constexpr Command<App*> event_commands[] = {
    {"listen", listen_command},
    {"unlisten", unlisten_command},
    {"emit", [](App* const& app, const Invocation& invocation) { emit(*app, invocation, false); }},
    {"emit_to",
     [](App* const& app, const Invocation& invocation) { emit(*app, invocation, true); }},
};

}  // namespace

CommandHandler event_command_handler(App& app) {
  return table_command_handler<App*>(event_commands, &app);
}

std::vector<std::string_view> event_command_words() { return command_words<App*>(event_commands); }

}  // namespace kavrin
