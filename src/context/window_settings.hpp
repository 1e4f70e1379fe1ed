// One window and the web view inside it: label, page address, size and
// limits, frame, behaviour and web-view options. Every member starts at the
// value the JSON reader gives an absent key; lengths are logical pixels.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/url.hpp"

namespace kavrin {

// The title of a window that sets none.
inline constexpr std::string_view default_window_title = "KavrinApp";

enum class PageKind {
  app,            // a path into the application's own pages
  external,       // an http or https address, loaded unchanged
  custom_scheme,  // an absolute address on one of the program's own schemes
};

struct PageAddress {
  PageKind kind = PageKind::app;
  std::string app_path = "index.html";  // kind app
  Url url;                              // kinds external and custom_scheme

  friend bool operator==(const PageAddress&, const PageAddress&) = default;
};

enum class Theme { light, dark };
enum class TitleBarStyle { visible, transparent, overlay };
enum class ScrollBarStyle { standard /* "default" */, fluent_overlay };
enum class BackgroundThrottling { disabled, suspend, throttle };

struct Color {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 255;

  friend bool operator==(const Color&, const Color&) = default;
};

// A margin kept between the window and the edges of the monitor's work area.
struct OverflowMargin {
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  friend bool operator==(const OverflowMargin&, const OverflowMargin&) = default;
};
// true/false, or keep inside the work area with a margin.
using PreventOverflow = std::variant<bool, OverflowMargin>;

struct Position {
  double x = 0;
  double y = 0;

  friend bool operator==(const Position&, const Position&) = default;
};

// Backdrop effects; the names are kept as given, since this program never
// applies them.
struct WindowEffects {
  std::vector<std::string> effects;
  std::optional<std::string> state;
  std::optional<double> radius;
  std::optional<Color> color;

  friend bool operator==(const WindowEffects&, const WindowEffects&) = default;
};

struct WindowSettings {
  std::string label = "main";
  bool create = true;
  PageAddress url;
  std::optional<std::string> user_agent;
  bool drag_drop_enabled = true;
  bool center = false;
  std::optional<double> x;
  std::optional<double> y;
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  std::optional<PreventOverflow> prevent_overflow;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title = std::string(default_window_title);
  bool fullscreen = false;
  bool focus = true;
  bool focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_bottom = false;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  std::optional<std::string> window_classname;
  std::optional<Theme> theme;  // unset: follow the system
  TitleBarStyle title_bar_style = TitleBarStyle::visible;
  std::optional<Position> traffic_light_position;  // macOS
  bool hidden_title = false;                       // macOS
  bool accept_first_mouse = false;                 // macOS
  std::optional<std::string> tabbing_identifier;   // macOS
  // When set, replaces the default browser switches.
  std::optional<std::string> additional_browser_args;
  bool shadow = true;
  std::optional<WindowEffects> window_effects;
  bool incognito = false;
  std::optional<std::string> parent;  // label of the parent window
  std::optional<Url> proxy_url;       // http or socks5
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  std::optional<bool> devtools;
  std::optional<Color> background_color;
  std::optional<BackgroundThrottling> background_throttling;
  bool javascript_disabled = false;
  bool allow_link_preview = true;
  bool disable_input_accessory_view = false;  // iOS
  // Unset: the per-user data folder named by the identifier.
  std::optional<std::filesystem::path> data_directory;
  std::optional<std::array<std::uint8_t, 16>> data_store_identifier;  // macOS
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::standard;
  std::optional<std::string> activity_name;                  // Android
  std::optional<std::string> created_by_activity_name;       // Android
  std::optional<std::string> requested_by_scene_identifier;  // iOS
  bool general_autofill_enabled = true;

  friend bool operator==(const WindowSettings&, const WindowSettings&) = default;
};

// This program's one window: "main", titled "Kavrin", 1360 x 860 (at least
// 900 x 600), centred and frameless, showing the service's address.
WindowSettings main_window_settings(const Url& service_url);

}  // namespace kavrin
