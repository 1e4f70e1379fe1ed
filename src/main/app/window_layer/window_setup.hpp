// Turns the window settings of the context into native windows with their
// web views: placement, data folder, browser options, page scripts, the
// custom schemes and the bridge's two transports.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "context/app_context.hpp"
#include "main/app/bridge/bridge.hpp"
#include "main/app/bridge/platform_kind.hpp"
#include "main/app/window_layer/window_layer.hpp"
#include "platform/window_platform.hpp"

namespace kavrin {

inline constexpr std::string_view webview_automation_variable = "KAVRIN_WEBVIEW_AUTOMATION";

struct WindowSetup {
  const AppContext& context;
  Bridge& bridge;
  WindowLayer& layer;  // and through it the platform that makes the windows
  std::string_view invoke_key;
  std::string_view bridge_init_script;
  // The page scripts of the application's plug-ins, in plug-in-list order.
  std::vector<std::string> plugin_scripts;
};

// The text of the dialog shown when the web engine's run-time is missing.
std::string runtime_missing_text(Platform platform = current_platform());

// The address the web view first loads: the window's own URL, or a local page
// on the program's own scheme in the platform's form ("http://kavrin.localhost/..."
// on Windows, https with "useHttpsScheme"; "kavrin://localhost/..." on Linux).
std::string page_url(const WindowSettings& window, Platform platform);

// Whether a request of one of the web view's custom schemes is for the
// bridge: "http://ipc.<host>/..." on Windows (https with "useHttpsScheme"),
// "ipc://..." on Linux; the rest is the program's own page scheme.
bool is_bridge_request(std::string_view url, Platform platform, bool use_https_scheme);

// The position of a window as the platform places it, in logical pixels:
// its own "x" and "y", else centred on the primary monitor's work area when
// "center" is set, else none (the system chooses).
std::optional<std::pair<double, double>> window_position(
    const WindowSettings& window, const std::optional<platform::MonitorInfo>& primary);

// Builds one window and then its web view, on the loop's thread. The error
// text is what follows "Failed to setup app: ".
Result<void> create_window_with_webview(const WindowSettings& window, const WindowSetup& setup);

// The program's windows once the event loop runs: every window of the context
// whose "create" is true, in list order, on the loop's thread; the display is
// opened before the first. Stops at the first failure.
Result<void> setup_windows(const WindowSetup& setup);

}  // namespace kavrin
