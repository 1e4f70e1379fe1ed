// The "menu" command family: the page builds menus out of items kept in its
// web view's resource table, pops them up over its window or makes one the
// window's menu bar, and hears of a picked item through the event
// "kavrin://menu-event", whose payload is the item's id.
//
// Arguments (rid: the resource id of a menu or item of the calling web view):
//   new            {kind, options?}: kind "Menu", "Submenu", "MenuItem",
//                  "Check", "Icon" or "Predefined"; options {id, text,
//                  enabled, checked, accelerator, icon, item, items}
//                  (item: the predefined item's name; items: rids) → {rid, id}
//   append, prepend {rid, items: [rid]}; insert {rid, items, position}
//   remove {rid, item: rid}; remove_at {rid, position} → the removed item
//   items {rid} → [{rid, kind, id}]; get {rid, id} → {rid, kind, id} or null
//   text, is_enabled, is_checked {rid}; set_text {rid, text};
//   set_enabled {rid, enabled}; set_checked {rid, checked};
//   set_accelerator {rid, accelerator: text or null};
//   set_icon {rid, icon: {width, height, rgba: [bytes]} or null}
//   create_default {} → {rid, id}
//   popup {rid, at?: {x, y, type?: "Logical" (default) or "Physical"},
//          window?: label}: at the pointer without `at`
//   set_as_window_menu {rid, window?: label}
//   set_as_app_menu, set_as_help_menu_for_nsapp,
//   set_as_windows_menu_for_nsapp: refused, this platform has none.
#pragma once

#include <functional>
#include <string_view>

#include "main/app/bridge/plugin.hpp"
#include "main/app/bridge/webview.hpp"
#include "main/app/window_layer/window_registry.hpp"
#include "platform/event_loop.hpp"

namespace kavrin {

inline constexpr std::string_view menu_event = "kavrin://menu-event";

// What the family needs of the running application; the references must outlive it.
struct MenuHost {
  platform::EventLoop& loop;
  WindowRegistry& windows;
  // Tells the page of `webview` that the item `id` was picked.
  std::function<void(const WebView& webview, std::string_view id)> activated;
  // The Quit item's action.
  std::function<void()> quit;
};

CommandHandler make_menu_command_handler(MenuHost host);
std::vector<std::string_view> menu_command_words();

class App;
// The family over the running application: events to the page, Quit as exit 0.
CommandHandler menu_command_handler(App& app);

}  // namespace kavrin
