/*
 * One table maps each predefined item to its name for the page, its default label and its editing
 * command. Lookups by name scan the table; lookups by item index into it.
 */
#include "main/commands/menu/predefined_item.hpp"

#include <array>

namespace kavrin {
namespace {

struct PredefinedEntry {
  PredefinedItem item;
  std::string_view name;
  std::string_view text;
  std::string_view edit_command;
};

// entry() indexes this array by the enumerator's value, so each row must sit at its enumerator's
// position in the enum. A new item needs a row at the matching place.
constexpr std::array<PredefinedEntry, 11> entries = {{
    {PredefinedItem::separator, "Separator", "", ""},
    {PredefinedItem::copy, "Copy", "Copy", "copy"},
    {PredefinedItem::cut, "Cut", "Cut", "cut"},
    {PredefinedItem::paste, "Paste", "Paste", "paste"},
    {PredefinedItem::select_all, "SelectAll", "Select All", "selectAll"},
    {PredefinedItem::undo, "Undo", "Undo", "undo"},
    {PredefinedItem::redo, "Redo", "Redo", "redo"},
    {PredefinedItem::minimize, "Minimize", "Minimize", ""},
    {PredefinedItem::maximize, "Maximize", "Maximize", ""},
    {PredefinedItem::close_window, "CloseWindow", "Close Window", ""},
    {PredefinedItem::quit, "Quit", "Quit", ""},
}};

// The index is the enumerator's integer value, e.g. copy is 1.
const PredefinedEntry& entry(PredefinedItem item) {
  return entries[static_cast<std::size_t>(item)];
}

}  // namespace

// An exact, case-sensitive match: "SelectAll" is found, "selectAll" is not.
std::optional<PredefinedItem> find_predefined_item(std::string_view name) {
  for (const auto& e : entries)
    if (e.name == name) return e.item;
  return std::nullopt;
}

std::string_view predefined_item_name(PredefinedItem item) { return entry(item).name; }
std::string_view predefined_item_text(PredefinedItem item) { return entry(item).text; }
std::string_view predefined_edit_command(PredefinedItem item) { return entry(item).edit_command; }

}  // namespace kavrin
