// The native side of a window: top-level windows, the monitors of the desktop
// and the native web view inside a window. Shaped after what the window layer
// (main/app/window_layer) does with them, so that a Win32/WebView2 backend is a direct call per
// operation (CreateWindowExW, EnumDisplayMonitors, GetCursorPos, ShowWindow, WM_CLOSE,
// ICoreWebView2::AddScriptToExecuteOnDocumentCreated, ...).
//
// Every member of NativeWindow and NativeWebView runs on the event loop's
// thread only; the window layer posts to that thread first. Builds without
// NDEBUG check it (platform/loop_thread.hpp). Positions and
// sizes are physical (device) pixels unless a name says logical.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/http_header.hpp"
#include "base/result.hpp"

namespace kavrin::platform {

struct PhysicalPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const PhysicalPoint&, const PhysicalPoint&) = default;
};

struct PhysicalExtent {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PhysicalExtent&, const PhysicalExtent&) = default;
};

struct PhysicalRect {
  PhysicalPoint position;
  PhysicalExtent size;
  friend bool operator==(const PhysicalRect&, const PhysicalRect&) = default;
  bool contains(std::int32_t x, std::int32_t y) const {
    return x >= position.x && y >= position.y &&
           static_cast<std::int64_t>(x) < position.x + static_cast<std::int64_t>(size.width) &&
           static_cast<std::int64_t>(y) < position.y + static_cast<std::int64_t>(size.height);
  }
};

struct MonitorInfo {
  std::optional<std::string> name;  // the system's device name, if any
  PhysicalRect rect;                // on the virtual screen
  PhysicalRect work_area;           // without task bars and desktop panels
  double scale_factor = 1;          // dots per inch / 96
  friend bool operator==(const MonitorInfo&, const MonitorInfo&) = default;
};

struct CursorPoint {
  double x = 0;
  double y = 0;
};

// The desktop's monitors and pointer (EnumDisplayMonitors, MonitorFromPoint
// with MONITOR_DEFAULTTOPRIMARY / _TONULL, GetCursorPos).
class Desktop {
 public:
  virtual ~Desktop() = default;
  virtual std::vector<MonitorInfo> monitors() = 0;  // in the system's order
  virtual std::optional<MonitorInfo> primary_monitor() = 0;
  // The monitor that contains the point; none when no monitor does.
  virtual std::optional<MonitorInfo> monitor_from_point(std::int32_t x, std::int32_t y) = 0;
  virtual CursorPoint cursor_position() = 0;
};

enum class Theme { light, dark };

// Raw RGBA pixels, 8 bits a channel, rows top down. The bytes are borrowed:
// they must outlive the window that shows them.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> rgba;
};

// What a native window is made from: the window's own settings that a
// backend reads (lengths in logical pixels), the position that the portable
// placement computed and the icon.
struct NativeWindowOptions {
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool focus = true;
  bool focusable = true;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool shadow = true;
  bool always_on_bottom = false;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool skip_taskbar = false;
  std::optional<Theme> theme;  // unset: follow the system
  std::optional<std::pair<double, double>> position;
  Image icon;
};

// A native menu as a window shows it: a snapshot of the page's menu, built
// afresh for every popup and every change of the menu bar, so that the
// backend keeps no model of its own (CreatePopupMenu/AppendMenuW on Win32).
struct MenuAccelerator {
  bool control = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
  // A key name: "A".."Z", "0".."9", "F1".."F24", "Enter", "Delete", ...
  std::string key;
  friend bool operator==(const MenuAccelerator&, const MenuAccelerator&) = default;
};

struct NativeMenuItem {
  enum class Kind { normal, check, separator, submenu };
  Kind kind = Kind::normal;
  // Handed back when the user picks the item; a backend whose command ids are
  // narrower maps them itself.
  std::uint32_t token = 0;
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::optional<MenuAccelerator> accelerator;
  // RGBA, 8 bits a channel, rows top down; empty: no icon.
  std::uint32_t icon_width = 0;
  std::uint32_t icon_height = 0;
  std::vector<std::uint8_t> icon_rgba;
  std::vector<NativeMenuItem> items;  // a submenu's
};

using NativeMenu = std::vector<NativeMenuItem>;
// Runs on the loop's thread with the token of the item the user picked.
using MenuActivated = std::function<void(std::uint32_t token)>;

class NativeWindow {
 public:
  virtual ~NativeWindow() = default;

  virtual double scale_factor() = 0;
  virtual PhysicalPoint inner_position() = 0;
  virtual PhysicalPoint outer_position() = 0;
  virtual PhysicalExtent inner_size() = 0;
  virtual PhysicalExtent outer_size() = 0;
  virtual bool is_fullscreen() = 0;
  virtual bool is_minimized() = 0;
  virtual bool is_maximized() = 0;
  virtual bool is_focused() = 0;
  virtual bool is_decorated() = 0;
  virtual bool is_resizable() = 0;
  virtual bool is_maximizable() = 0;
  virtual bool is_minimizable() = 0;
  virtual bool is_closable() = 0;
  virtual bool is_visible() = 0;
  virtual bool is_enabled() = 0;
  virtual bool is_always_on_top() = 0;
  virtual std::string title() = 0;
  virtual Theme theme() = 0;
  // The monitor that holds the window, or the nearest one.
  virtual std::optional<MonitorInfo> current_monitor() = 0;

  virtual void minimize() = 0;
  virtual void unminimize() = 0;
  virtual void maximize() = 0;
  virtual void unmaximize() = 0;
  virtual void set_focus() = 0;
  // A system move from the pointer's position until the button is released.
  virtual void start_dragging() = 0;
  virtual void hide() = 0;
  // Asks to close as the native close control does (WM_CLOSE): the handler
  // below decides whether the window is destroyed.
  virtual void request_close() = 0;
  virtual void destroy() = 0;

  // Shows `menu` as a popup menu over the window (TrackPopupMenu) at
  // `position` in the window's client area, or at the pointer; returns once
  // it is shown. A backend without menus refuses.
  virtual Result<void> popup_menu(const NativeMenu& menu, std::optional<PhysicalPoint> position,
                                  MenuActivated activated) {
    (void)menu, (void)position, (void)activated;
    return fail("this window has no native menus");
  }
  // Puts `menu` as the menu bar above the window's content, replacing the one
  // shown, or removes the bar when `menu` is empty (SetMenu).
  virtual Result<void> set_menu_bar(std::optional<NativeMenu> menu, MenuActivated activated) {
    (void)menu, (void)activated;
    return fail("this window has no native menus");
  }

  // Runs on every close request; returning false keeps the window open.
  virtual void on_close_requested(std::function<bool()> handler) = 0;
  // Runs once, after the native window has gone.
  virtual void on_destroyed(std::function<void()> handler) = 0;
};

// A request for one of the web view's custom schemes.
struct WebRequest {
  std::string method;
  std::string url;
  HeaderList headers;
  std::vector<std::uint8_t> body;
};

struct WebResponse {
  int status = 200;
  HeaderList headers;
  std::vector<std::uint8_t> body;
};

// Sends the one answer of a scheme request; callable from any thread, once.
using WebRespond = std::function<void(WebResponse)>;

struct UserScript {
  std::string text;
  bool main_frame_only = true;
};

// Files dragged over a web view from outside it, as the page hears of them.
struct FileDragEvent {
  enum class Kind { enter, over, drop, leave };
  Kind kind = Kind::enter;
  // The dragged files as paths (enter and drop); file names that are not
  // UTF-8 keep their bytes.
  std::vector<std::string> paths;
  // The pointer in the window's client area (all but leave).
  PhysicalPoint position;
};

struct NativeWebViewOptions {
  std::string url;
  // The profile folder; none: the engine's default profile.
  std::optional<std::filesystem::path> data_folder;
  // Switches for a browser process (kept for engines that take them).
  std::string browser_arguments;
  bool autoplay_without_gesture = true;
  // "http://host:port" or "socks5://host:port".
  std::optional<std::string> proxy;
  // "en-US"; empty: the engine's own (on Windows the user's UI language).
  std::string language;
  std::optional<std::string> user_agent;
  bool devtools = false;
  bool zoom_hotkeys = false;
  bool automation = false;
  bool transparent = false;
  // Registered at document creation, in this order, before the page's own.
  std::vector<UserScript> scripts;
  // Custom schemes, answered by `on_scheme_request`. An engine that reaches
  // them as hosts ("http://ipc.localhost/") takes https for them when set.
  std::vector<std::string> schemes;
  bool https_schemes = false;
  std::function<void(WebRequest request, WebRespond respond)> on_scheme_request;
  // A text posted by the page through the "ipc" message handler, with the
  // web view's document URL at that moment.
  std::function<void(std::string text, std::string document_url)> on_message;
  // Set: file drags from outside the web view come here instead of reaching
  // the engine's own drag handling. Runs on the loop's thread.
  std::function<void(FileDragEvent drag)> on_file_drag;
};

class NativeWebView {
 public:
  virtual ~NativeWebView() = default;
  virtual void evaluate_script(const std::string& script) = 0;
  virtual std::string url() = 0;
  virtual PhysicalPoint position() = 0;  // within its window
  virtual PhysicalExtent size() = 0;
};

// Creates windows and web views; the single entry into a backend.
class WindowPlatform {
 public:
  virtual ~WindowPlatform() = default;

  // Opens the display; false when there is none.
  virtual bool initialize() = 0;
  // Whether the web engine's run-time can be started.
  virtual bool webview_runtime_available() = 0;
  // A modal error dialog with an OK button (TaskDialogIndirect).
  virtual void show_error_dialog(const std::string& title, const std::string& text) = 0;
  virtual Desktop& desktop() = 0;
  virtual Result<std::shared_ptr<NativeWindow>> create_window(
      const NativeWindowOptions& options) = 0;
  virtual Result<std::shared_ptr<NativeWebView>> create_webview(NativeWindow& window,
                                                                NativeWebViewOptions options) = 0;
};

// The backend of this build (GTK and WebKitGTK on Linux).
std::unique_ptr<WindowPlatform> make_window_platform();

}  // namespace kavrin::platform
