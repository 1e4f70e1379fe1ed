/*
 * Reads what the page sends for `new` into a fresh node. It walks the members of the options
 * object one at a time and writes each value into the node as it goes. It refuses an unknown name,
 * a value of the wrong type, and an option the node's kind does not have. Icons are checked for
 * their side lengths and for a byte count of width × height × 4. The rids of `items` are only
 * collected and returned; looking them up and inserting them is left to the caller.
 */
#include "main/commands/menu/menu_options.hpp"

#include <string>

#include "main/app/bridge/arguments.hpp"
#include "main/commands/menu/accelerator.hpp"

namespace kavrin {
namespace {

// Icons are menu-sized; a larger one is a mistake of the page.
constexpr std::uint32_t max_icon_side = 512;

// Menu, Submenu and Predefined nodes refuse `accelerator`.
bool has_accelerator(MenuKind kind) {
  return kind == MenuKind::item || kind == MenuKind::check || kind == MenuKind::icon;
}

}  // namespace

Result<MenuIcon> read_menu_icon(const json::Value& value) {
  if (!value.is_object()) return json::invalid_type(value, "an icon {width, height, rgba}");
  MenuIcon icon;
  // Width and height share one loop. A missing side, or a value that json::read cannot give as
  // std::uint32_t, fails before `rgba` is read.
  for (auto [name, side] : {std::pair{"width", &icon.width}, std::pair{"height", &icon.height}}) {
    auto found = value.find(name);
    if (!found) return json::missing_field(name);
    auto read = json::read<std::uint32_t>(*found);
    if (!read) return std::move(read).take_error();
    *side = *read;
  }
  auto rgba = value.find("rgba");
  if (!rgba) return json::missing_field("rgba");
  auto bytes = json::read<std::vector<std::uint8_t>>(*rgba);
  if (!bytes) return std::move(bytes).take_error();
  icon.rgba = std::move(bytes).value();
  // The sides are checked after `rgba` has been read, so a wrongly typed `rgba` is reported before
  // a bad size.
  if (icon.width == 0 || icon.height == 0 || icon.width > max_icon_side ||
      icon.height > max_icon_side)
    return fail("an icon is 1 to " + std::to_string(max_icon_side) + " pixels a side");
  // Computed in std::size_t, so even 512 × 512 × 4 = 1,048,576 fits. A 16 × 16 icon needs exactly
  // 1024 bytes.
  std::size_t expected = std::size_t{icon.width} * icon.height * 4;
  if (icon.rgba.size() != expected)
    return fail("the icon's RGBA data has " + std::to_string(icon.rgba.size()) +
                " bytes, expected " + std::to_string(expected) + " for " +
                std::to_string(icon.width) + "x" + std::to_string(icon.height));
  return icon;
}

Result<std::vector<ResourceId>> read_menu_options(MenuNode& node, const json::Value& options) {
  const MenuKind kind = node.kind;
  const std::string kind_name(menu_kind_name(kind));
  std::vector<ResourceId> items;
  // Treats a null member as absent, in the same way the loop below skips null members.
  auto given = [&](std::string_view name) {
    auto found = options.find(name);
    return found && !found->is_null();
  };
  // Fields are written into the node as each member is read. When a later member is refused, the
  // earlier ones have already been set on the node that is returned with the error.
  for (std::size_t member = 0; member < options.size(); ++member) {
    const std::string name(options.key(member));
    const json::Value value = options.member(member);
    if (value.is_null()) continue;
    auto bad = [&](const std::string& why) {
      return fail(invalid_args_text("new", "options", "`" + name + "`: " + why));
    };
    // Both reads are tried for every member; each branch uses only the one of the type it expects
    // and ignores the other's failure.
    Result<std::string> text = json::read<std::string>(value);
    Result<bool> flag = json::read<bool>(value);
    bool applies = true;
    if (name == "id" || name == "text") {
      if (!text) return bad(text.error());
      (name == "id" ? node.id : node.text) = *text;
      // `id` is accepted on every kind, `text` on every kind but Menu. Below, `enabled` is refused
      // on a Menu and `checked` is accepted only on a Check. Example: {"checked": true} on a
      // MenuItem gives "`checked`: not available on a MenuItem".
      applies = name == "id" || kind != MenuKind::menu;
    } else if (name == "enabled" || name == "checked") {
      if (!flag) return bad(flag.error());
      (name == "enabled" ? node.enabled : node.checked) = *flag;
      applies = name == "enabled" ? kind != MenuKind::menu : kind == MenuKind::check;
    } else if (name == "accelerator") {
      if (!text) return bad(text.error());
      auto parsed = parse_accelerator(*text);
      if (!parsed) return bad(parsed.error());
      node.accelerator = std::move(parsed).value();
      applies = has_accelerator(kind);
    } else if (name == "icon") {
      auto icon = read_menu_icon(value);
      if (!icon) return bad(icon.error());
      node.icon = std::move(icon).value();
      applies = kind == MenuKind::icon;
    } else if (name == "item") {
      if (!text) return bad(text.error());
      auto item = find_predefined_item(*text);
      if (!item) return bad("unknown predefined item `" + *text + "`");
      node.predefined = *item;
      applies = kind == MenuKind::predefined;
    } else if (name == "items") {
      auto rids = json::read<std::vector<ResourceId>>(value);
      if (!rids) return bad(rids.error());
      // The rids are kept as given, in order and with any repeats.
      items = std::move(rids).value();
      applies = node.holds_items();
    } else {
      return bad("unknown option");
    }
    if (!applies) return bad("not available on a " + kind_name);
  }
  // A Predefined node must name its item. A text the page gave is kept; otherwise the item's label
  // is used. Example: {item: "SelectAll"} gets the text "Select All", and a Separator gets "".
  if (kind == MenuKind::predefined) {
    if (!given("item"))
      return fail(invalid_args_text("new", "options", "a Predefined item needs `item`"));
    if (!given("text")) node.text = std::string(predefined_item_text(node.predefined));
  }
  return items;
}

}  // namespace kavrin
