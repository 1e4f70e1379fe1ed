// The ready-made menu items that do a standard thing without the page: the
// separator, the editing commands of the page and the window's own actions.
#pragma once

#include <optional>
#include <string_view>

namespace kavrin {

enum class PredefinedItem {
  separator,
  copy,
  cut,
  paste,
  select_all,
  undo,
  redo,
  minimize,
  maximize,
  close_window,
  quit,
};

// "Separator", "Copy", "Cut", "Paste", "SelectAll", "Undo", "Redo",
// "Minimize", "Maximize", "CloseWindow", "Quit".
std::optional<PredefinedItem> find_predefined_item(std::string_view name);
std::string_view predefined_item_name(PredefinedItem item);
// The label shown when the page gives none ("" for the separator).
std::string_view predefined_item_text(PredefinedItem item);
// The editing command that the page's document runs for an editing item
// ("copy", "selectAll", ...), or empty for the others.
std::string_view predefined_edit_command(PredefinedItem item);

}  // namespace kavrin
