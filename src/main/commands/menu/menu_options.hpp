// Reading what the page gives for a new menu or item, and for an icon.
#pragma once

#include <vector>

#include "base/json_reader.hpp"
#include "base/result.hpp"
#include "main/commands/menu/menu_item.hpp"

namespace kavrin {

// {width, height, rgba: [bytes]}: 1 to 512 pixels a side, 4 bytes a pixel.
Result<MenuIcon> read_menu_icon(const json::Value& value);

// Sets the node's fields from the `options` object of `new` (id, text,
// enabled, checked, accelerator, icon, item, items; null counts as absent)
// and gives the rids of `items`. An option the node's kind does not have is
// refused; a Predefined node needs `item` and takes its text by default.
Result<std::vector<ResourceId>> read_menu_options(MenuNode& node, const json::Value& options);

}  // namespace kavrin
