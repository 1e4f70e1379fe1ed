/*
 * Keeps the menu trees in shape and turns them into platform menus. Kind names are found by
 * scanning one table in both directions. insert_items, remove_item and remove_item_at change a
 * node's item list only after their checks pass, so a refused call leaves the list as it was.
 * insert_items refuses a cycle by searching the child's subtree for the parent. native_menu and
 * native_item call each other, one level per Menu or Submenu. close hands the stored close action
 * out under its own lock and runs it after the lock is released.
 */
#include "main/commands/menu/menu_item.hpp"

#include <algorithm>
#include <array>

namespace kavrin {
namespace {

// Both menu_kind_name and find_menu_kind scan this table, so the order of the rows does not
// matter; a new kind needs a row here to get a name.
constexpr std::array<std::pair<MenuKind, std::string_view>, 6> kind_names = {{
    {MenuKind::menu, "Menu"},
    {MenuKind::submenu, "Submenu"},
    {MenuKind::item, "MenuItem"},
    {MenuKind::check, "Check"},
    {MenuKind::icon, "Icon"},
    {MenuKind::predefined, "Predefined"},
}};

// Depth-first search by address. It is true when `node` is `tree` itself or lies anywhere below
// it. Example: Submenu S holds T; inserting S into T calls contains(S, T), finds T under S, and
// the insert is refused.
bool contains(const MenuNode& tree, const MenuNode& node) {
  if (&tree == &node) return true;
  return std::any_of(tree.items.begin(), tree.items.end(),
                     [&](const auto& item) { return contains(*item, node); });
}

std::string out_of_range(std::size_t position, const MenuNode& parent) {
  return "index " + std::to_string(position) + " is out of range for a menu of " +
         std::to_string(parent.items.size()) + " items";
}

// The token is the rid, so a pick reported by the platform names the node's resource. Text,
// enabled and accelerator are copied for every kind.
platform::NativeMenuItem native_item(const MenuNode& node) {
  using Kind = platform::NativeMenuItem::Kind;
  platform::NativeMenuItem item;
  item.token = node.rid;
  item.text = node.text;
  item.enabled = node.enabled;
  item.accelerator = node.accelerator;
  switch (node.kind) {
    case MenuKind::menu:
    case MenuKind::submenu:
      item.kind = Kind::submenu;
      // Recurses through native_menu, so the native tree is as deep as the node tree.
      item.items = native_menu(node);
      break;
    case MenuKind::check:
      item.kind = Kind::check;
      item.checked = node.checked;
      break;
    case MenuKind::icon:
      // An Icon node without an icon keeps the item's default icon fields.
      if (node.icon) {
        item.icon_width = node.icon->width;
        item.icon_height = node.icon->height;
        item.icon_rgba = node.icon->rgba;
      }
      break;
    case MenuKind::predefined:
      // Only the separator changes the kind. Every other predefined item keeps the item's default
      // kind and is shown with its text.
      if (node.predefined == PredefinedItem::separator) item.kind = Kind::separator;
      break;
    case MenuKind::item:
      break;
  }
  return item;
}

}  // namespace

std::string_view menu_kind_name(MenuKind kind) {
  for (auto [k, name] : kind_names)
    if (k == kind) return name;
  // All six enumerators are in the table, so the empty result comes only from a value outside
  // them.
  return "";
}

std::optional<MenuKind> find_menu_kind(std::string_view name) {
  for (auto [kind, n] : kind_names)
    if (n == name) return kind;
  return std::nullopt;
}

void MenuNode::set_on_close(std::function<void()> action) {
  std::lock_guard lock(close_mutex_);
  on_close_ = std::move(action);
}

// The action is taken out under the lock and run after it is released. A second close finds
// nothing, so the action runs at most once. The action may also call set_on_close without blocking
// on the same non-recursive mutex.
void MenuNode::close() {
  std::function<void()> closing;
  {
    std::lock_guard lock(close_mutex_);
    closing = std::move(on_close_);
    // A moved-from std::function is left in a valid but unspecified state; the assignment makes
    // sure it is empty.
    on_close_ = nullptr;
  }
  if (closing) closing();
}

Result<void> insert_items(MenuNode& parent, std::size_t position,
                          const std::vector<std::shared_ptr<MenuNode>>& children) {
  if (!parent.holds_items())
    return fail("a " + std::string(menu_kind_name(parent.kind)) + " holds no items");
  // `position` may equal the size, which appends. With 3 items, 3 is accepted and 4 is refused.
  if (position > parent.items.size()) return fail(out_of_range(position, parent));
  // Every child is checked before anything is inserted, so one bad child leaves the parent
  // untouched.
  for (const auto& child : children) {
    if (child->kind == MenuKind::menu)
      return fail("a Menu cannot be an item of another menu; use a Submenu");
    // contains also matches the child itself, so inserting a Submenu into itself is refused here.
    if (contains(*child, parent)) return fail("a submenu cannot contain itself");
  }
  parent.items.insert(parent.items.begin() + static_cast<std::ptrdiff_t>(position),
                      children.begin(), children.end());
  return {};
}

Result<void> remove_item(MenuNode& parent, const MenuNode& child) {
  if (!parent.holds_items())
    return fail("a " + std::string(menu_kind_name(parent.kind)) + " holds no items");
  auto found = std::find_if(parent.items.begin(), parent.items.end(),
                            [&](const auto& item) { return item.get() == &child; });
  // The match is by address, not by id or text.
  if (found == parent.items.end()) return fail("the item is not in this menu");
  parent.items.erase(found);
  return {};
}

Result<std::shared_ptr<MenuNode>> remove_item_at(MenuNode& parent, std::size_t position) {
  if (!parent.holds_items())
    return fail("a " + std::string(menu_kind_name(parent.kind)) + " holds no items");
  // The bound is strict: a menu of 3 items accepts 0 to 2, and an empty menu refuses every
  // position.
  if (position >= parent.items.size()) return fail(out_of_range(position, parent));
  // The pointer is copied before the erase, so the removed node stays alive for the caller.
  auto item = parent.items[position];
  parent.items.erase(parent.items.begin() + static_cast<std::ptrdiff_t>(position));
  return item;
}

platform::NativeMenu native_menu(const MenuNode& menu) {
  platform::NativeMenu items;
  items.reserve(menu.items.size());
  for (const auto& node : menu.items) items.push_back(native_item(*node));
  return items;
}

}  // namespace kavrin
