/*
 * Reads event targets from the page's JSON and keeps the table of page listeners, each tied to an
 * event name, a target, and the web view and window that entered it. listen and unlisten change
 * the table under its mutex. emit and emit_to select listeners through deliver, which groups their
 * ids per web view and sends each page one script from emit_event_script. listens_on_window tells
 * whether a window's close must wait for its page, and forget_webview drops a gone web view's
 * entries.
 */
#include "main/app/event_listeners.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "main/app/bridge/bridge_literals.hpp"

namespace kavrin {
namespace {

constexpr std::pair<std::string_view, EventTarget::Kind> target_kinds[] = {
    {"Any", EventTarget::Kind::any},
    {"AnyLabel", EventTarget::Kind::any_label},
    {"Window", EventTarget::Kind::window},
    {"Webview", EventTarget::Kind::webview},
    {"WebviewWindow", EventTarget::Kind::webview_window},
};

bool same_target(const EventTarget& a, const EventTarget& b) {
  using Kind = EventTarget::Kind;
  // Any matches only Any: an Any listener never matches a labelled target here, which is why
  // emit_to and listens_on_window accept an Any listener separately.
  if (a.kind == Kind::any || b.kind == Kind::any) return a.kind == b.kind;
  if (a.label != b.label) return false;
  // With equal labels, AnyLabel on either side matches every kind: an AnyLabel "main" listener
  // takes a Window "main" target, while a Webview "main" listener does not.
  return a.kind == b.kind || a.kind == Kind::any_label || b.kind == Kind::any_label;
}

}  // namespace

Result<EventTarget> read_event_target(const json::Value& value) {
  if (!value.is_object()) return json::invalid_type(value, "an event target");
  auto kind = value.find("kind");
  if (!kind || !kind->is_string()) return json::missing_field("kind");
  for (auto [name, target_kind] : target_kinds) {
    if (kind->string() != name) continue;
    EventTarget target{target_kind, {}};
    // An Any target carries no label, so none is read or required.
    if (target_kind == EventTarget::Kind::any) return target;
    auto label = value.find("label");
    if (!label) return json::missing_field("label");
    auto text = json::read<std::string>(*label);
    if (!text) return std::move(text).take_error();
    target.label = std::move(text).value();
    return target;
  }
  return fail("unknown variant `" + std::string(kind->string()) +
              "`, expected one of `Any`, `AnyLabel`, `Window`, `Webview`, `WebviewWindow`");
}

std::uint32_t EventListeners::listen(std::string event, EventTarget target,
                                     std::string webview_label, std::string window_label) {
  std::lock_guard lock(mutex_);
  std::uint32_t id = next_id_++;
  listeners_.push_back(
      {std::move(event), id, std::move(target), std::move(webview_label), std::move(window_label)});
  return id;
}

void EventListeners::unlisten(std::string_view event, std::uint32_t id) {
  std::lock_guard lock(mutex_);
  // Both the id and the event must match; an unknown pair leaves the table unchanged.
  std::erase_if(listeners_, [&](const Listener& l) { return l.id == id && l.event == event; });
}

template <class Wanted>
void EventListeners::deliver(WebViewRegistry& webviews, std::string_view event,
                             const nlohmann::json& payload, Wanted wanted) {
  // Ids are grouped per web view label so that each page gets a single script holding all its
  // matching listener ids.
  std::map<std::string, std::vector<std::uint32_t>> ids_by_webview;
  {
    std::lock_guard lock(mutex_);
    for (const Listener& listener : listeners_)
      if (listener.event == event && wanted(listener))
        ids_by_webview[listener.webview_label].push_back(listener.id);
  }
  // Outside the lock: a page's answer may reach back into the table.
  for (const auto& [label, ids] : ids_by_webview)
    if (auto webview = webviews.find(label))
      (void)webview->evaluate_script(emit_event_script(event, payload, ids));
}

void EventListeners::emit(WebViewRegistry& webviews, std::string_view event,
                          const nlohmann::json& payload) {
  deliver(webviews, event, payload, [](const Listener&) { return true; });
}

void EventListeners::emit_to(WebViewRegistry& webviews, const EventTarget& target,
                             std::string_view event, const nlohmann::json& payload) {
  deliver(webviews, event, payload, [&](const Listener& listener) {
    return listener.target.kind == EventTarget::Kind::any || same_target(listener.target, target);
  });
}

bool EventListeners::listens_on_window(std::string_view event,
                                       std::string_view window_label) const {
  EventTarget window{EventTarget::Kind::window, std::string(window_label)};
  std::lock_guard lock(mutex_);
  return std::any_of(listeners_.begin(), listeners_.end(), [&](const Listener& l) {
    return l.event == event && l.window_label == window_label &&
           (l.target.kind == EventTarget::Kind::any || same_target(l.target, window));
  });
}

void EventListeners::forget_webview(std::string_view webview_label) {
  std::lock_guard lock(mutex_);
  std::erase_if(listeners_, [&](const Listener& l) { return l.webview_label == webview_label; });
}

std::string emit_event_script(std::string_view event, const nlohmann::json& payload,
                              const std::vector<std::uint32_t>& ids) {
  nlohmann::ordered_json record;
  // ordered_json keeps "event" before "payload"; the replace handler turns invalid UTF-8 into
  // U+FFFD instead of throwing.
  record["event"] = event;
  record["payload"] = payload;
  // JSON text is a valid script expression; the values are never pasted.
  return "window." + std::string(bridge_literals::emit_event_name) + "(" +
         record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ", " +
         nlohmann::json(ids).dump() + ")";
}

}  // namespace kavrin
