// The Win32 window backend against real windows: the monitors, a frameless
// window with its resize border and its commands, menus, and the web view
// that this build cannot make.
#include "platform/window_platform.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/win32/win32_backend.hpp"
#include "platform/win32/window_icon.hpp"
#include "platform/win32/window_menu.hpp"

namespace kavrin::platform {
namespace {

// The context's 32 × 32 RGBA icon stand-in.
const std::vector<std::uint8_t> icon_pixels(32 * 32 * 4, 0x80);

// Builds the options for a window with no native frame: a 640 × 480 logical client area, a 300 ×
// 200 minimum, placed at (100, 50), with the 32 × 32 icon. The caller chooses the shadow and
// whether the window is resizable. Tests multiply these logical numbers by the window's scale
// factor, so at 1.5 the client area is expected to be 960 × 720.
NativeWindowOptions frameless(bool shadow = true, bool resizable = true) {
  NativeWindowOptions options;
  // The title holds characters beyond ASCII, so the title() round trip in the tests covers more
  // than plain ASCII text.
  options.title = "Kavrin Grüße";
  options.width = 640;
  options.height = 480;
  options.min_width = 300;
  options.min_height = 200;
  options.decorations = false;
  options.shadow = shadow;
  options.resizable = resizable;
  options.position = std::pair{100.0, 50.0};
  // The pixel buffer holds exactly 32 * 32 * 4 bytes, matching the width and height given beside
  // it.
  options.icon = {32, 32, icon_pixels};
  return options;
}

// Reports a failed creation as a non-fatal expectation that carries the error text, then returns
// nullptr. Callers follow with ASSERT_TRUE to stop the test, because gtest's fatal asserts cannot
// be used in a function that returns a value.
std::shared_ptr<NativeWindow> open(WindowPlatform& platform, const NativeWindowOptions& options) {
  auto window = platform.create_window(options);
  EXPECT_TRUE(window) << window.error();
  return window ? *window : nullptr;
}

// Returns the first child of that class, or null when the window has none, as happens with a
// native frame.
HWND border_of(HWND window) {
  return FindWindowExW(window, nullptr, L"KavrinResizeBorder", nullptr);
}

// WM_NCHITTEST carries screen coordinates, so the point is first moved from the border's client
// coordinates to the screen. SendMessageW returns the hit code synchronously from the border's
// window procedure.
LRESULT hit_at(HWND border, POINT client) {
  ClientToScreen(border, &client);
  return SendMessageW(border, WM_NCHITTEST, 0, MAKELPARAM(client.x, client.y));
}

// Drains the thread's queue without waiting, so that posted work such as activation or a close
// request has run before the checks. There is no TranslateMessage here, so no character messages
// are made.
void pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

// Checks that the desktop's monitor list, primary monitor, point lookup and cursor position agree
// with the real desktop.
TEST(Win32Desktop, ListsMonitorsAndFindsThemByPoint) {
  auto platform = make_window_platform();
  ASSERT_TRUE(platform->initialize());
  Desktop& desktop = platform->desktop();
  auto monitors = desktop.monitors();
  ASSERT_FALSE(monitors.empty());
  auto primary = desktop.primary_monitor();
  ASSERT_TRUE(primary);
  // Windows puts the primary monitor's top-left corner at the origin of the virtual screen, so (0,
  // 0) must lie inside it.
  EXPECT_TRUE(primary->rect.contains(0, 0));
  EXPECT_GT(primary->rect.size.width, 0u);
  EXPECT_GE(primary->scale_factor, 1.0);
  EXPECT_TRUE(primary->name) << "the device name";
  // The work area's top-left corner has to lie on the same monitor.
  EXPECT_TRUE(primary->rect.contains(primary->work_area.position.x, primary->work_area.position.y));

  auto inside =
      desktop.monitor_from_point(primary->rect.position.x + 10, primary->rect.position.y + 10);
  ASSERT_TRUE(inside);
  EXPECT_EQ(*inside, *primary);
  // A point far from every monitor gives no result, rather than the nearest monitor.
  EXPECT_FALSE(desktop.monitor_from_point(-1000000, -1000000));

  // The cursor is moved to an offset of (7, 9) from the corner, so that a default or zero position
  // cannot pass the read-back by chance.
  ASSERT_TRUE(SetCursorPos(primary->rect.position.x + 7, primary->rect.position.y + 9));
  CursorPoint cursor = desktop.cursor_position();
  EXPECT_EQ(cursor.x, primary->rect.position.x + 7);
  EXPECT_EQ(cursor.y, primary->rect.position.y + 9);
}

TEST(Win32Window, FramelessWindowHasItsSizePlaceTitleAndIcon) {
  auto platform = make_window_platform();
  auto window = open(*platform, frameless());
  ASSERT_TRUE(window);
  HWND handle = win32::window_handle(*window);
  // The expected sizes are the logical option values times the scale, truncated by the cast: at
  // 1.25 the client area is 800 × 600 and the content sits at (125, 62).
  const double scale = window->scale_factor();
  EXPECT_EQ(window->inner_size(), (PhysicalExtent{static_cast<std::uint32_t>(640 * scale),
                                                  static_cast<std::uint32_t>(480 * scale)}));
  // The content sits at the place given; the invisible side frames lie outside it.
  EXPECT_EQ(window->inner_position(), (PhysicalPoint{static_cast<std::int32_t>(100 * scale),
                                                     static_cast<std::int32_t>(50 * scale)}));
  // Only the sides may hold invisible frame; the top edge of the outer rectangle is the top edge
  // of the content.
  EXPECT_EQ(window->outer_position().y, window->inner_position().y)
      << "no caption above the content";
  EXPECT_EQ(window->title(), "Kavrin Grüße");
  EXPECT_FALSE(window->is_decorated());
  EXPECT_TRUE(window->is_resizable());
  EXPECT_TRUE(window->is_maximizable());
  EXPECT_TRUE(window->is_minimizable());
  EXPECT_TRUE(window->is_closable());
  EXPECT_TRUE(window->is_enabled());
  EXPECT_FALSE(window->is_always_on_top());
  EXPECT_FALSE(window->is_fullscreen());
  EXPECT_TRUE(window->current_monitor());
  // A non-zero big icon shows that options.icon was set on the window.
  EXPECT_NE(SendMessageW(handle, WM_GETICON, ICON_BIG, 0), 0);

  // The zeroed structure is filled by the window procedure. The minimum track size is the physical
  // minimum client size plus the outer-minus-inner frame: at scale 1 with a 16-pixel frame width,
  // that gives 316.
  MINMAXINFO limits{};
  SendMessageW(handle, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  const SIZE frame{static_cast<LONG>(window->outer_size().width - window->inner_size().width),
                   static_cast<LONG>(window->outer_size().height - window->inner_size().height)};
  EXPECT_EQ(limits.ptMinTrackSize.x, static_cast<LONG>(300 * scale) + frame.cx);
  EXPECT_EQ(limits.ptMinTrackSize.y, static_cast<LONG>(200 * scale) + frame.cy);
}

// Turning decorations back on gives a native frame, and every flag given in the options has to
// read back the same from its query.
TEST(Win32Window, SettingsFlagsAreWhatTheQueriesReport) {
  auto platform = make_window_platform();
  NativeWindowOptions options = frameless();
  options.decorations = true;
  options.maximizable = false;
  options.minimizable = false;
  options.closable = false;
  options.always_on_top = true;
  options.theme = Theme::dark;
  auto window = open(*platform, options);
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->is_decorated());
  EXPECT_FALSE(window->is_maximizable());
  EXPECT_FALSE(window->is_minimizable());
  EXPECT_FALSE(window->is_closable());
  EXPECT_TRUE(window->is_always_on_top());
  EXPECT_EQ(window->theme(), Theme::dark);
  // With a native frame, no border child is created.
  EXPECT_EQ(border_of(win32::window_handle(*window)), nullptr) << "a native frame sizes itself";
  EXPECT_EQ(window->inner_size().width, static_cast<std::uint32_t>(640 * window->scale_factor()));
  // The native caption pushes the content below the top of the outer rectangle.
  EXPECT_GT(window->inner_position().y, window->outer_position().y) << "below the caption";
}

TEST(Win32Window, StateCommandsChangeTheWindow) {
  auto platform = make_window_platform();
  auto window = open(*platform, frameless());
  ASSERT_TRUE(window);
  // The window stays hidden after creation until show_window is called.
  EXPECT_FALSE(window->is_visible()) << "shown only once its content is in place";
  win32::show_window(*window);
  EXPECT_TRUE(window->is_visible());

  window->maximize();
  EXPECT_TRUE(window->is_maximized());
  window->unmaximize();
  EXPECT_FALSE(window->is_maximized());
  window->minimize();
  EXPECT_TRUE(window->is_minimized());
  window->unminimize();
  EXPECT_FALSE(window->is_minimized());
  // Focus changes arrive as messages, so the queue is pumped before is_focused is read.
  window->set_focus();
  pump();
  EXPECT_TRUE(window->is_focused());
  window->hide();
  EXPECT_FALSE(window->is_visible());
}

TEST(Win32Window, ResizeBorderAnswersOnlyWhileResizable) {
  auto platform = make_window_platform();
  // With the shadow: a strip along the top, every point of it the top edge.
  auto strip_window = open(*platform, frameless(true));
  ASSERT_TRUE(strip_window);
  HWND strip = border_of(win32::window_handle(*strip_window));
  ASSERT_TRUE(strip);
  RECT area{};
  GetClientRect(strip, &area);
  EXPECT_EQ(area.right, static_cast<LONG>(strip_window->inner_size().width));
  EXPECT_GT(area.bottom, 0);
  EXPECT_LT(area.bottom, 40);
  EXPECT_EQ(hit_at(strip, {area.right / 2, 0}), HTTOP);
  EXPECT_EQ(hit_at(strip, {0, area.bottom - 1}), HTTOP);

  // Without it: the four edges and corners of the whole client area.
  auto edge_window = open(*platform, frameless(false));
  ASSERT_TRUE(edge_window);
  HWND edges = border_of(win32::window_handle(*edge_window));
  ASSERT_TRUE(edges);
  GetClientRect(edges, &area);
  EXPECT_EQ(area.bottom, static_cast<LONG>(edge_window->inner_size().height));
  // w and h are the client size; w - 1 and h - 1 are its last pixels.
  const LONG w = area.right, h = area.bottom;
  const struct {
    POINT at;
    LRESULT hit;
  } cases[] = {
      {{0, 0}, HTTOPLEFT},
      {{w - 1, 0}, HTTOPRIGHT},
      {{0, h - 1}, HTBOTTOMLEFT},
      {{w - 1, h - 1}, HTBOTTOMRIGHT},
      {{w / 2, 0}, HTTOP},
      {{w / 2, h - 1}, HTBOTTOM},
      {{0, h / 2}, HTLEFT},
      {{w - 1, h / 2}, HTRIGHT},
      {{w / 2, h / 2}, HTTRANSPARENT},
  };
  // On a failure, the message prints the coordinates of the case that failed.
  for (const auto& c : cases) EXPECT_EQ(hit_at(edges, c.at), c.hit) << c.at.x << "," << c.at.y;

  // Fixed size: input goes through to the content.
  auto fixed = open(*platform, frameless(true, false));
  ASSERT_TRUE(fixed);
  EXPECT_FALSE(fixed->is_resizable());
  EXPECT_EQ(hit_at(border_of(win32::window_handle(*fixed)), {10, 0}), HTTRANSPARENT);

  // The border follows the window's size.
  SetWindowPos(win32::window_handle(*strip_window), nullptr, 0, 0, 900, 700,
               SWP_NOMOVE | SWP_NOZORDER);
  GetClientRect(strip, &area);
  EXPECT_EQ(area.right, static_cast<LONG>(strip_window->inner_size().width));
}

// Reads the child's own WS_VISIBLE bit. IsWindowVisible would also depend on whether the parent is
// visible.
bool shown(HWND child) { return (GetWindowLongPtrW(child, GWL_STYLE) & WS_VISIBLE) != 0; }

// A maximised window has no sizing edge: its border goes, so that the page's
// top strip (where a page puts its close button) is the page's, and comes
// back on restore. A fixed-size window has none at all.
TEST(Win32Window, ResizeBorderIsGoneWhileMaximisedOrFixed) {
  auto platform = make_window_platform();
  // Both border layouts have to hide while maximised and come back on restore.
  for (bool shadow : {true, false}) {
    auto window = open(*platform, frameless(shadow));
    ASSERT_TRUE(window);
    win32::show_window(*window);
    HWND border = border_of(win32::window_handle(*window));
    ASSERT_TRUE(border);
    // The point (40, 0) lies on the top edge in both the strip and the frame layouts.
    const POINT top{40, 0};
    EXPECT_TRUE(shown(border)) << shadow;
    window->maximize();
    ASSERT_TRUE(window->is_maximized());
    EXPECT_FALSE(shown(border)) << shadow;
    // Even when messaged directly, the hidden border declines the hit.
    EXPECT_EQ(hit_at(border, top), HTTRANSPARENT) << shadow;
    window->unmaximize();
    EXPECT_TRUE(shown(border)) << shadow;
    EXPECT_EQ(hit_at(border, top), HTTOP) << shadow;
  }
  // On a fixed-size window the border stays hidden, even after the window is shown.
  auto fixed = open(*platform, frameless(true, false));
  ASSERT_TRUE(fixed);
  win32::show_window(*fixed);
  EXPECT_FALSE(shown(border_of(win32::window_handle(*fixed))));
}

// Without the shadow the border is a frame: the page inside it is not
// covered, since the web view's input windows, in another process, would
// not get the hits that the border declines.
TEST(Win32Window, FramelessBorderWithoutShadowCoversOnlyTheEdges) {
  auto platform = make_window_platform();
  auto window = open(*platform, frameless(false));
  ASSERT_TRUE(window);
  HWND border = border_of(win32::window_handle(*window));
  ASSERT_TRUE(border);
  auto check = [&] {
    // An empty region to receive a copy of the border's window region. COMPLEXREGION means more
    // than one rectangle, which is a frame with a hole in it.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    ASSERT_EQ(GetWindowRgn(border, region), COMPLEXREGION);
    RECT area{};
    GetClientRect(border, &area);
    const LONG w = area.right, h = area.bottom;
    EXPECT_EQ(area.bottom, static_cast<LONG>(window->inner_size().height));
    for (POINT edge :
         {POINT{0, 0}, POINT{w / 2, 0}, POINT{w - 1, h / 2}, POINT{w / 2, h - 1}, POINT{0, h - 1}})
      EXPECT_TRUE(PtInRegion(region, edge.x, edge.y)) << edge.x << "," << edge.y;
    // The centre, and (40, 40) just inside the corner, lie in the hole; the latter holds only
    // while the frame is thinner than 40 pixels.
    EXPECT_FALSE(PtInRegion(region, w / 2, h / 2));
    EXPECT_FALSE(PtInRegion(region, 40, 40));
    DeleteObject(region);
  };
  check();
  // The frame follows the window's size.
  SetWindowPos(win32::window_handle(*window), nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER);
  check();
}

TEST(Win32Window, CloseRequestAsksTheHandlerAndDestroyedRunsOnce) {
  auto platform = make_window_platform();
  auto window = open(*platform, frameless());
  ASSERT_TRUE(window);
  int asked = 0, destroyed = 0;
  bool allow = false;
  // The handler's return value decides the request: false leaves the window open.
  window->on_close_requested([&] {
    ++asked;
    return allow;
  });
  window->on_destroyed([&] { ++destroyed; });
  // The first request asks the handler once and keeps the window, so the handle is still a window.
  window->request_close();
  pump();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(destroyed, 0);
  EXPECT_TRUE(IsWindow(win32::window_handle(*window)));

  // Once the handler allows it, the window is destroyed and on_destroyed runs exactly once.
  allow = true;
  window->request_close();
  pump();
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(destroyed, 1);
  // Every command on a window that has gone is harmless.
  EXPECT_FALSE(window->is_visible());
  EXPECT_EQ(window->title(), "");
  window->destroy();
  window->request_close();
  pump();
  EXPECT_EQ(destroyed, 1);
}

TEST(Win32Window, MenusHandTheirTokensBack) {
  auto platform = make_window_platform();
  NativeWindowOptions options = frameless();
  NativeMenu menu;
  // The first two accelerator flags come out as Ctrl+Shift in the menu text checked below.
  menu.push_back({NativeMenuItem::Kind::normal, 41, "Open & Save", true, false,
                  MenuAccelerator{true, true, false, false, "S"}});
  menu.push_back({NativeMenuItem::Kind::separator});
  NativeMenuItem more{NativeMenuItem::Kind::submenu, 0, "More"};
  more.items.push_back({NativeMenuItem::Kind::check, 42, "Checked", true, true});
  menu.push_back(more);

  auto window = open(*platform, options);
  ASSERT_TRUE(window);
  // A popup on a hidden window, and a menu bar on a frameless one, both fail with these error
  // texts.
  auto hidden = window->popup_menu(menu, PhysicalPoint{5, 5}, [](std::uint32_t) {});
  ASSERT_FALSE(hidden);
  EXPECT_EQ(hidden.error(), "the window is not shown");
  auto frameless_bar = window->set_menu_bar(menu, [](std::uint32_t) {});
  ASSERT_FALSE(frameless_bar);
  EXPECT_EQ(frameless_bar.error(), "a window without a native frame has no menu bar");

  options.decorations = true;
  auto framed = open(*platform, options);
  ASSERT_TRUE(framed);
  std::vector<std::uint32_t> picked;
  ASSERT_TRUE(framed->set_menu_bar(menu, [&](std::uint32_t token) { picked.push_back(token); }));
  HWND handle = win32::window_handle(*framed);
  HMENU bar = GetMenu(handle);
  ASSERT_TRUE(bar);
  // The three positions are the normal item, the separator and the submenu.
  ASSERT_EQ(GetMenuItemCount(bar), 3);
  wchar_t text[64];
  GetMenuStringW(bar, 0, text, 64, MF_BYPOSITION);
  // The ampersand is doubled so that Windows shows it literally instead of as a mnemonic. A tab
  // separates the accelerator text.
  EXPECT_STREQ(text, L"Open && Save\tCtrl+Shift+S");
  HMENU submenu = GetSubMenu(bar, 2);
  ASSERT_TRUE(submenu);
  EXPECT_EQ(GetMenuState(submenu, 0, MF_BYPOSITION) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
  // A pick arrives as WM_COMMAND with the item's id.
  SendMessageW(handle, WM_COMMAND, GetMenuItemID(submenu, 0), 0);
  SendMessageW(handle, WM_COMMAND, GetMenuItemID(bar, 0), 0);
  EXPECT_EQ(picked, (std::vector<std::uint32_t>{42, 41}));
  // Passing nullopt removes the bar from the window.
  ASSERT_TRUE(framed->set_menu_bar(std::nullopt, nullptr));
  EXPECT_FALSE(GetMenu(handle));
}

TEST(Win32Window, MenuIconsArePremultipliedAtTheSmallIconSize) {
  NativeMenuItem item{NativeMenuItem::Kind::normal, 1, "With icon"};
  item.icon_width = item.icon_height = 32;
  // Every pixel is RGBA (200, 100, 50, 128).
  for (int i = 0; i < 32 * 32; ++i)
    item.icon_rgba.insert(item.icon_rgba.end(), {200, 100, 50, 128});
  HBITMAP icon = win32::menu_item_icon(item, 16);
  ASSERT_TRUE(icon);
  DIBSECTION section{};
  ASSERT_TRUE(GetObjectW(icon, sizeof section, &section));
  EXPECT_EQ(section.dsBm.bmWidth, 16);
  EXPECT_EQ(section.dsBm.bmHeight, 16);
  const auto* pixel = static_cast<const std::uint8_t*>(section.dsBm.bmBits);
  // The icon is scaled to 16 × 16, stored as BGRA and premultiplied by alpha 128/255: 50 becomes
  // 25, 100 becomes 50 and 200 becomes 100, while alpha stays 128.
  EXPECT_EQ(std::vector<int>(pixel, pixel + 4), (std::vector<int>{25, 50, 100, 128}));
  DeleteObject(icon);

  // 10 bytes cannot cover 32 × 32 × 4 = 4096, so no bitmap is made.
  item.icon_rgba.resize(10);  // fewer bytes than the size says
  EXPECT_FALSE(win32::menu_item_icon(item, 16));

  // The menu keeps the icon on its item.
  item.icon_rgba.assign(32 * 32 * 4, 255);
  win32::BuiltMenu menu({item}, false);
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_BITMAP;
  // TRUE looks the item up by position; hbmpItem is the bitmap set on it.
  ASSERT_TRUE(GetMenuItemInfoW(menu.handle(), 0, TRUE, &info));
  EXPECT_NE(info.hbmpItem, nullptr);
}

// Wine fills a new bitmap with zeros itself, so this holds there either way;
// Windows gives no such promise.
TEST(Win32Window, WindowIconMaskIsClearAtEverySize) {
  // Sizes 5 and 17 give mask rows that end partway through a byte, so the padding in each row is
  // checked as well.
  for (std::uint32_t size : {32u, 5u, 17u}) {
    SCOPED_TRACE(size);
    const std::vector<std::uint8_t> pixels(size * size * 4, 0x80);
    auto icon = win32::make_window_icon({size, size, pixels});
    ASSERT_TRUE(icon);
    ICONINFO info{};
    // GetIconInfo hands back new copies of the mask and colour bitmaps, which are deleted at the
    // end of each pass.
    ASSERT_TRUE(GetIconInfo(icon.get(), &info));
    BITMAP mask{};
    ASSERT_TRUE(GetObjectW(info.hbmMask, sizeof mask, &mask));
    // Filling the buffer with 0xAA first means any byte the read leaves untouched shows up as
    // non-zero.
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(mask.bmWidthBytes) * mask.bmHeight,
                                   0xAA);
    EXPECT_EQ(GetBitmapBits(info.hbmMask, static_cast<LONG>(bits.size()), bits.data()),
              static_cast<LONG>(bits.size()));
    // An all-zero AND mask leaves every pixel to the colour bitmap.
    EXPECT_EQ(bits, std::vector<std::uint8_t>(bits.size(), 0));
    DeleteObject(info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
  }
}

TEST(Win32Window, PopupMenuReturnsAtOnceAndHandsBackThePick) {
  auto platform = make_window_platform();
  auto window = open(*platform, frameless());
  ASSERT_TRUE(window);
  win32::show_window(*window);
  NativeMenu menu;
  menu.push_back({NativeMenuItem::Kind::normal, 7, "First"});
  menu.push_back({NativeMenuItem::Kind::normal, 8, "Second"});
  std::vector<std::uint32_t> picked;
  // The call returns before the menu opens, so nothing has been picked yet.
  ASSERT_TRUE(window->popup_menu(menu, PhysicalPoint{20, 20},
                                 [&](std::uint32_t token) { picked.push_back(token); }));
  EXPECT_TRUE(picked.empty()) << "the menu opens from the message pump";
  // Another thread picks the second item with the keyboard once the menu is up.
  std::thread picker([] {
    // The comma expression sleeps after each poll that finds no menu.
    for (int i = 0; i < 200; ++i, Sleep(25)) {
      HWND popup = FindWindowW(L"#32768", nullptr);
      if (!popup || !IsWindowVisible(popup)) continue;
      for (WPARAM key : {VK_DOWN, VK_DOWN, VK_RETURN}) PostMessageW(popup, WM_KEYDOWN, key, 0);
      return;
    }
  });
  // The menu's modal loop runs inside dispatch until the posted Return closes it.
  pump();  // runs the menu's own loop until it closes
  picker.join();
  EXPECT_EQ(picked, (std::vector<std::uint32_t>{8}));
}

// No WebView2Loader.dll lies beside this program (the backend's own tests
// have the stand-in run-time beside theirs).
TEST(Win32WindowPlatform, WithoutTheLoaderThereIsNoRuntimeAndNoWebView) {
  auto platform = make_window_platform();
  EXPECT_FALSE(platform->webview_runtime_available());
  auto window = open(*platform, frameless());
  ASSERT_TRUE(window);
  // With empty options, creation stops at loading the loader and reports that error text.
  auto webview = platform->create_webview(*window, {});
  ASSERT_FALSE(webview);
  EXPECT_EQ(webview.error(), "WebView2Loader.dll could not be loaded from the program's folder");
}

}  // namespace
}  // namespace kavrin::platform
