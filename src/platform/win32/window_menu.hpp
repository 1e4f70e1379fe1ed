// Native menus from a NativeMenu snapshot (CreatePopupMenu, AppendMenuW).
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/window_platform.hpp"

namespace kavrin::platform::win32 {

// A built menu: its handle, for each command id (1, 2, ...) the token of the
// item, and the items' icons. Destroys the menu unless it was handed to a
// window; the icons always go with this object.
class BuiltMenu {
 public:
  BuiltMenu() = default;
  BuiltMenu(const NativeMenu& menu, bool bar);
  BuiltMenu(BuiltMenu&& other) noexcept;
  BuiltMenu& operator=(BuiltMenu&& other) noexcept;
  ~BuiltMenu();

  HMENU handle() const { return menu_; }
  // The token of a command id; none for an id this menu did not give out.
  std::optional<std::uint32_t> token(UINT id) const;
  // The window owns the menu from now on (SetMenu) and destroys it.
  void release() { menu_ = nullptr; }

 private:
  void fill(HMENU menu, const NativeMenu& items);
  void clear();
  HMENU menu_ = nullptr;
  std::vector<std::uint32_t> tokens_;
  std::vector<HBITMAP> icons_;
};

// The text of an item as a Win32 menu shows it: "&" kept literal, the
// accelerator after a tab ("Ctrl+Shift+S").
std::wstring menu_item_text(const NativeMenuItem& item);

// The item's icon at the size of a small icon (`side` pixels square), as a
// premultiplied 32-bit bitmap for the menu to draw; none without an icon.
HBITMAP menu_item_icon(const NativeMenuItem& item, int side);

}  // namespace kavrin::platform::win32
