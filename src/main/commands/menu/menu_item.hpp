// The page's menus and menu items: a tree of nodes kept as resources in the
// calling web view's table. A Menu or Submenu holds items; a Submenu is itself
// an item of another menu; a Menu never is. The tree never holds a cycle.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "main/app/bridge/resource_table.hpp"
#include "main/commands/menu/predefined_item.hpp"
#include "platform/window_platform.hpp"

namespace kavrin {

enum class MenuKind { menu, submenu, item, check, icon, predefined };

// "Menu", "Submenu", "MenuItem", "Check", "Icon", "Predefined".
std::string_view menu_kind_name(MenuKind kind);
std::optional<MenuKind> find_menu_kind(std::string_view name);

struct MenuIcon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// Every member is guarded by the one lock of the menu family that made the
// node: nodes of one tree are read and changed together.
class MenuNode final : public Resource {
 public:
  explicit MenuNode(MenuKind kind) : kind(kind) {}

  const MenuKind kind;
  ResourceId rid = 0;
  std::string id;
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::optional<platform::MenuAccelerator> accelerator;
  std::optional<MenuIcon> icon;
  PredefinedItem predefined = PredefinedItem::separator;
  std::vector<std::shared_ptr<MenuNode>> items;

  bool holds_items() const { return kind == MenuKind::menu || kind == MenuKind::submenu; }
  // Set while the menu is a window's menu bar: closing it removes the bar.
  // Guarded apart from the rest, since the table closes a node unlocked.
  void set_on_close(std::function<void()> action);
  void close() override;

 private:
  std::mutex close_mutex_;
  std::function<void()> on_close_;
};

// Puts `children` into `parent` before `position` (0 to the number of items).
// Refuses a parent that holds no items, a Menu as a child and a child that is
// or contains the parent.
Result<void> insert_items(MenuNode& parent, std::size_t position,
                          const std::vector<std::shared_ptr<MenuNode>>& children);
// Takes the first occurrence of `child` out of `parent`.
Result<void> remove_item(MenuNode& parent, const MenuNode& child);
Result<std::shared_ptr<MenuNode>> remove_item_at(MenuNode& parent, std::size_t position);

// The native form of a menu's items; each item's token is its rid.
platform::NativeMenu native_menu(const MenuNode& menu);

}  // namespace kavrin
