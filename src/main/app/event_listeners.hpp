// The page's event listeners, per web view, and the delivery of an event to
// them through the page's event script (bridge_literals::emit_event_name).
#pragma once

#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_reader.hpp"
#include "base/result.hpp"
#include "main/app/bridge/webview_registry.hpp"

namespace kavrin {

// Whom an event is for, or what a listener listens to. The page writes it as
// {"kind": "Any"}, {"kind": "AnyLabel", "label": l}, {"kind": "Window", ...},
// {"kind": "Webview", ...} or {"kind": "WebviewWindow", ...}.
struct EventTarget {
  enum class Kind { any, any_label, window, webview, webview_window };
  Kind kind = Kind::any;
  std::string label;

  friend bool operator==(const EventTarget&, const EventTarget&) = default;
};

Result<EventTarget> read_event_target(const json::Value& value);

class EventListeners {
 public:
  // Enters a listener of `event` in the web view `webview_label` (held by the
  // window `window_label`) and gives its id, new within the process.
  std::uint32_t listen(std::string event, EventTarget target, std::string webview_label,
                       std::string window_label);
  void unlisten(std::string_view event, std::uint32_t id);

  // Delivers {event, payload} to every listener of `event`.
  void emit(WebViewRegistry& webviews, std::string_view event, const nlohmann::json& payload);
  // Delivers to the listeners of `event` that listen to any target, or to
  // the one `target` names (an "AnyLabel" target or listener matches every
  // kind of that label).
  void emit_to(WebViewRegistry& webviews, const EventTarget& target, std::string_view event,
               const nlohmann::json& payload);

  // Whether a page in the window `window_label` listens to `event` for that
  // window (the window's close then waits for the page).
  bool listens_on_window(std::string_view event, std::string_view window_label) const;

  // Forgets the listeners of a web view that has gone.
  void forget_webview(std::string_view webview_label);

 private:
  struct Listener {
    std::string event;
    std::uint32_t id;
    EventTarget target;
    std::string webview_label;
    std::string window_label;
  };

  template <class Wanted>
  void deliver(WebViewRegistry& webviews, std::string_view event, const nlohmann::json& payload,
               Wanted wanted);

  mutable std::mutex mutex_;
  std::uint32_t next_id_ = 0;
  std::vector<Listener> listeners_;
};

// The script that hands {event, payload} to the listeners `ids` of a page.
std::string emit_event_script(std::string_view event, const nlohmann::json& payload,
                              const std::vector<std::uint32_t>& ids);

}  // namespace kavrin
