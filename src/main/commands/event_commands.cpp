#include "main/app/app.hpp"
#include "main/commands/core_commands.hpp"

namespace kavrin {
namespace {

Result<EventTarget> target_arg(const Invocation& invocation) {
  auto value = invocation.arg<nlohmann::json>("target");
  if (!value) return std::move(value).take_error();
  auto target = read_event_target(*value);
  if (!target) return fail(invalid_args_text(invocation.command(), "target", target.error()));
  return target;
}

}  // namespace

CommandHandler event_command_handler(App& app) {
  return [&app](std::string_view command, Invocation invocation) -> bool {
    auto event = [&] { return invocation.arg<std::string>("event"); };
    if (command == "listen") {
      auto name = event();
      if (!name) return invocation.reject(name.error()), true;
      auto target = target_arg(invocation);
      if (!target) return invocation.reject(target.error()), true;
      // The page keeps the handler itself; the argument only has to be a callback id.
      auto handler = invocation.arg<std::uint32_t>("handler");
      if (!handler) return invocation.reject(handler.error()), true;
      std::string webview_label, window_label;
      if (auto webview = invocation.webview()) {
        webview_label = webview->label();
        window_label = webview->window_label();
      }
      std::uint32_t id = app.events().listen(std::move(name).value(), std::move(target).value(),
                                             std::move(webview_label), std::move(window_label));
      invocation.resolve(nlohmann::json(id));
      return true;
    }
    if (command == "unlisten") {
      auto name = event();
      if (!name) return invocation.reject(name.error()), true;
      auto id = invocation.arg<std::uint32_t>("eventId");
      if (!id) return invocation.reject(id.error()), true;
      app.events().unlisten(*name, *id);
      invocation.resolve(nlohmann::json(nullptr));
      return true;
    }
    if (command == "emit" || command == "emit_to") {
      std::optional<EventTarget> target;
      if (command == "emit_to") {
        auto read = target_arg(invocation);
        if (!read) return invocation.reject(read.error()), true;
        target = std::move(read).value();
      }
      auto name = event();
      if (!name) return invocation.reject(name.error()), true;
      auto payload = invocation.optional_arg<nlohmann::json>("payload");
      if (!payload) return invocation.reject(payload.error()), true;
      nlohmann::json value = payload->value_or(nullptr);
      if (target) app.events().emit_to(app.webviews(), *target, *name, value);
      else app.events().emit(app.webviews(), *name, value);
      invocation.resolve(nlohmann::json(nullptr));
      return true;
    }
    return false;
  };
}

}  // namespace kavrin
