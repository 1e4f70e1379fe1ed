// Keyboard shortcuts of menu items, written by the page as modifier names and
// one key joined by "+": "CmdOrCtrl+Shift+S", "Alt+F4", "Ctrl+Enter".
#pragma once

#include <string_view>

#include "base/result.hpp"
#include "platform/window_platform.hpp"

namespace kavrin {

// Modifiers (any case): Ctrl/Control, CmdOrCtrl/CommandOrControl (Control
// here: the command key exists only on other desktops), Shift, Alt/Option,
// Super/Cmd/Command/Meta. Keys: a letter, a digit, F1..F24 or a named key
// (Space, Enter, Tab, Backspace, Delete, Escape, Insert, Home, End, PageUp,
// PageDown, Up, Down, Left, Right, Plus, Minus, Comma, Period, Slash).
// The key is given in the form listed, letters upper case.
Result<platform::MenuAccelerator> parse_accelerator(std::string_view text);

}  // namespace kavrin
