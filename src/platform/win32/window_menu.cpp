/*
 * Builds Win32 menus from a NativeMenu snapshot and maps the command ids it hands out back to the
 * items' tokens. fill walks the items recursively and gives each command item the next id, its
 * position in tokens_ plus one, so token reverses an id by indexing. Submenus belong to their
 * parent menu handle, while the converted icon bitmaps are kept in icons_ and deleted by clear.
 * Moves carry the handle, tokens and icons over and leave the source empty, so only one object
 * frees them.
 */
#include "platform/win32/window_menu.hpp"

#include <algorithm>
#include <utility>

#include "platform/win32/wide_text.hpp"

namespace kavrin::platform::win32 {

BuiltMenu::BuiltMenu(const NativeMenu& menu, bool bar)
    : menu_(bar ? CreateMenu() : CreatePopupMenu()) {
  // When the menu cannot be created, the object holds no handle and no tokens.
  if (menu_) fill(menu_, menu);
}

BuiltMenu::BuiltMenu(BuiltMenu&& other) noexcept
    : menu_(std::exchange(other.menu_, nullptr)),
      tokens_(std::move(other.tokens_)),
      icons_(std::exchange(other.icons_, {})) {}

BuiltMenu& BuiltMenu::operator=(BuiltMenu&& other) noexcept {
  if (this != &other) {
    // Frees this object's own menu and icons before taking over the other's, so nothing leaks.
    clear();
    menu_ = std::exchange(other.menu_, nullptr);
    tokens_ = std::move(other.tokens_);
    icons_ = std::exchange(other.icons_, {});
  }
  return *this;
}

BuiltMenu::~BuiltMenu() { clear(); }

void BuiltMenu::clear() {
  // DestroyMenu also destroys the submenus appended with MF_POPUP; after release the handle is
  // null and the menu is left to the window.
  if (menu_) DestroyMenu(std::exchange(menu_, nullptr));
  for (HBITMAP icon : icons_) DeleteObject(icon);
  icons_.clear();
}

std::optional<std::uint32_t> BuiltMenu::token(UINT id) const {
  // Ids start at 1, so 0 is never one of them: with three commands, ids are 1 to 3 and token(2)
  // reads tokens_[1].
  if (id == 0 || id > tokens_.size()) return std::nullopt;
  return tokens_[id - 1];
}

void BuiltMenu::fill(HMENU menu, const NativeMenu& items) {
  for (const NativeMenuItem& item : items) {
    UINT flags = item.enabled ? MF_ENABLED : MF_GRAYED;
    if (item.kind == NativeMenuItem::Kind::separator) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    const std::wstring text = menu_item_text(item);
    if (item.kind == NativeMenuItem::Kind::submenu) {
      HMENU submenu = CreatePopupMenu();
      // A submenu that cannot be created is skipped together with all of its items.
      if (!submenu) continue;
      fill(submenu, item.items);
      // The parent destroys its submenus with itself.
      AppendMenuW(menu, flags | MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(submenu),
                  text.c_str());
      continue;
    }
    if (item.kind == NativeMenuItem::Kind::check && item.checked) flags |= MF_CHECKED;
    // Pushing first makes tokens_.size() the new id; tokens_ is shared by the whole tree, so ids
    // stay unique across submenus.
    tokens_.push_back(item.token);
    AppendMenuW(menu, flags | MF_STRING, tokens_.size(), text.c_str());
    if (HBITMAP icon = menu_item_icon(item, GetSystemMetrics(SM_CXSMICON))) {
      icons_.push_back(icon);
      MENUITEMINFOW info{};
      info.cbSize = sizeof info;
      info.fMask = MIIM_BITMAP;
      info.hbmpItem = icon;
      // FALSE looks the item up by its command id, which is unique, rather than by its position.
      SetMenuItemInfoW(menu, static_cast<UINT>(tokens_.size()), FALSE, &info);
    }
  }
}

std::wstring menu_item_text(const NativeMenuItem& item) {
  std::wstring text;
  for (wchar_t c : widen(item.text)) {
    // "A&B" becomes "A&&B".
    if (c == L'&') text += L'&';  // "&&" shows one ampersand
    text += c;
  }
  if (const auto& accelerator = item.accelerator) {
    std::wstring keys;
    if (accelerator->control) keys += L"Ctrl+";
    if (accelerator->shift) keys += L"Shift+";
    if (accelerator->alt) keys += L"Alt+";
    if (accelerator->super) keys += L"Win+";
    keys += widen(accelerator->key);
    // Ctrl and Shift with key "S" give "Save\tCtrl+Shift+S".
    text += L'\t' + keys;
  }
  return text;
}

}  // namespace kavrin::platform::win32

namespace kavrin::platform::win32 {

HBITMAP menu_item_icon(const NativeMenuItem& item, int side) {
  const std::size_t width = item.icon_width, height = item.icon_height;
  // Refuses an icon whose pixel bytes are fewer than width × height × 4.
  if (width == 0 || height == 0 || side <= 0 || item.icon_rgba.size() < width * height * 4)
    return nullptr;
  BITMAPINFO header{};
  header.bmiHeader.biSize = sizeof header.bmiHeader;
  header.bmiHeader.biWidth = side;
  header.bmiHeader.biHeight = -side;  // rows top down
  header.bmiHeader.biPlanes = 1;
  header.bmiHeader.biBitCount = 32;
  header.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &header, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return nullptr;
  // Each target pixel averages the source pixels it covers (at least one),
  // weighted by alpha; menus draw premultiplied BGRA.
  auto* out = static_cast<std::uint8_t*>(bits);
  for (std::size_t y = 0; y < static_cast<std::size_t>(side); ++y) {
    // Source rows [y0, y1) map onto target row y: for height 32 and side 16, y=3 covers rows 6 and
    // 7; when enlarging, the max keeps at least one row.
    const std::size_t y0 = y * height / side, y1 = std::max(y0 + 1, (y + 1) * height / side);
    for (std::size_t x = 0; x < static_cast<std::size_t>(side); ++x) {
      const std::size_t x0 = x * width / side, x1 = std::max(x0 + 1, (x + 1) * width / side);
      std::uint64_t red = 0, green = 0, blue = 0, alpha = 0, count = 0;
      for (std::size_t sy = y0; sy < y1; ++sy) {
        for (std::size_t sx = x0; sx < x1; ++sx, ++count) {
          const std::uint8_t* pixel = item.icon_rgba.data() + (sy * width + sx) * 4;
          red += pixel[0] * pixel[3];
          green += pixel[1] * pixel[3];
          blue += pixel[2] * pixel[3];
          alpha += pixel[3];
        }
      }
      std::uint8_t* target = out + (y * side + x) * 4;
      // Dividing the alpha-weighted sums by 255 × count gives the premultiplied average: a single
      // pixel with red 200 and alpha 128 stores 25600 / 255 = 100.
      target[0] = static_cast<std::uint8_t>(blue / (255 * count));
      target[1] = static_cast<std::uint8_t>(green / (255 * count));
      target[2] = static_cast<std::uint8_t>(red / (255 * count));
      target[3] = static_cast<std::uint8_t>(alpha / count);
    }
  }
  return bitmap;
}

}  // namespace kavrin::platform::win32
