#include "main/app/window_layer/window_setup.hpp"

#include <cstdlib>

#include "main/app/bridge/bridge_literals.hpp"
#include "main/app/bridge/page_scripts.hpp"
#include "main/app/bridge/post_message_transport.hpp"
#include "main/app/bridge/scheme_transport.hpp"
#include "main/app/window_layer/browser_arguments.hpp"
#include "main/app/window_layer/data_folder.hpp"
#include "main/app/window_layer/file_drag_event.hpp"
#include "main/app/window_layer/placement.hpp"
#include "platform/system_folders.hpp"

namespace kavrin {
namespace {

// The language of the user's messages, by the POSIX precedence.
std::string user_ui_language() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return ui_language_from_locale(value);
  }
  return {};
}

bool automation_requested() {
  const char* value = std::getenv(std::string(webview_automation_variable).c_str());
  return value && std::string_view(value) == "true";
}

// The program's own page scheme: the asset table is empty, so nothing is found.
platform::WebResponse asset_response() {
  std::string text = "not found";
  return {404, {{"Content-Type", "text/plain"}}, Bytes(text.begin(), text.end())};
}

platform::Theme native_theme(Theme theme) {
  return theme == Theme::dark ? platform::Theme::dark : platform::Theme::light;
}

// What the backend reads of `window`, placed at `position` with `icon`.
platform::NativeWindowOptions native_window_options(
    const WindowSettings& window, std::optional<std::pair<double, double>> position,
    const Image& icon) {
  platform::NativeWindowOptions options;
  options.title = window.title;
  options.width = window.width;
  options.height = window.height;
  options.min_width = window.min_width;
  options.min_height = window.min_height;
  options.max_width = window.max_width;
  options.max_height = window.max_height;
  options.resizable = window.resizable;
  options.maximizable = window.maximizable;
  options.minimizable = window.minimizable;
  options.closable = window.closable;
  options.fullscreen = window.fullscreen;
  options.focus = window.focus;
  options.focusable = window.focusable;
  options.maximized = window.maximized;
  options.visible = window.visible;
  options.decorations = window.decorations;
  options.shadow = window.shadow;
  options.always_on_bottom = window.always_on_bottom;
  options.always_on_top = window.always_on_top;
  options.visible_on_all_workspaces = window.visible_on_all_workspaces;
  options.skip_taskbar = window.skip_taskbar;
  if (window.theme) options.theme = native_theme(*window.theme);
  options.position = position;
  options.icon = {icon.width, icon.height, icon.rgba};
  return options;
}

}  // namespace

// WebView2 reaches a custom scheme as an http(s) host of that name, WebKitGTK
// as the scheme itself.
std::string page_url(const WindowSettings& window, Platform platform) {
  if (window.url.kind != PageKind::app) return window.url.url.serialize();
  if (platform == Platform::windows)
    return (window.use_https_scheme ? "https://" : "http://") +
           std::string(bridge_literals::asset_host) + "/" + window.url.app_path;
  return std::string(bridge_literals::asset_scheme) + "://localhost/" + window.url.app_path;
}

// WebView2 reaches the bridge scheme as the host "ipc.localhost" of http (or
// https), WebKitGTK as the scheme "ipc" itself.
bool is_bridge_request(std::string_view url, Platform platform, bool use_https_scheme) {
  if (platform == Platform::windows)
    return url.starts_with(std::string(use_https_scheme ? "https://" : "http://") +
                           std::string(bridge_literals::bridge_scheme) + ".");
  return url.starts_with(std::string(bridge_literals::bridge_scheme) + ":");
}

std::string runtime_missing_text(Platform platform) {
  std::string where = platform == Platform::windows
                          ? "https://developer.microsoft.com/microsoft-edge/webview2/"
                          : "the package libwebkit2gtk-4.1-0";
  return "Could not find the WebView2 Runtime.\n\nMake sure it is installed or download it from " +
         where +
         "\n\nYou may have it installed on another user account, but it is not available for this "
         "one.";
}

std::optional<std::pair<double, double>> window_position(
    const WindowSettings& window, const std::optional<platform::MonitorInfo>& primary) {
  if (window.x && window.y) return std::pair{*window.x, *window.y};
  if (!window.center || !primary) return std::nullopt;
  auto placement = center_in_work_area(window.width, window.height, *primary);
  return std::pair{placement.x, placement.y};
}

Result<void> create_window_with_webview(const WindowSettings& window, const WindowSetup& setup) {
  const AppContext& context = setup.context;
  Platform platform_kind = setup.bridge.settings().platform;

  // What the web view needs before any window exists: its scripts, schemes
  // and data folder.
  PageScriptInputs inputs;
  inputs.platform = platform_kind;
  inputs.invoke_key = setup.invoke_key;
  inputs.bridge_init_script = setup.bridge_init_script;
  inputs.window_label = window.label;
  inputs.webview_label = window.label;
  inputs.freeze_prototype = context.settings.app.security.freeze_prototype;
  inputs.use_https_scheme = window.use_https_scheme;
  inputs.plugin_scripts = setup.plugin_scripts;
  if (context.page_scripts) inputs.context_scripts = *context.page_scripts;

  platform::NativeWebViewOptions options;
  for (auto& script : assemble_page_scripts(inputs))
    options.scripts.push_back({std::move(script.text), script.main_frame_only});
  options.schemes = {std::string(bridge_literals::asset_scheme),
                     std::string(bridge_literals::bridge_scheme)};
  options.data_folder =
      web_view_data_folder(window, context.settings.identifier, platform::local_app_data_folder());
  if (options.data_folder) {
    auto created = ensure_data_folder(*options.data_folder);
    if (!created) return created;
  }

  // Settled before any window exists, so that a bad proxy leaves none.
  auto arguments = browser_arguments(window);
  if (!arguments) return std::move(arguments).take_error();
  options.browser_arguments = *arguments;
  if (!window.additional_browser_args && window.proxy_url) {
    auto proxy = proxy_server_address(*window.proxy_url);
    if (!proxy) return std::move(proxy).take_error();
    options.proxy = *proxy;
  }

  // The window, then its web view.
  platform::WindowPlatform& native = setup.layer.platform();
  auto native_window = native.create_window(
      native_window_options(window, window_position(window, native.desktop().primary_monitor()),
                            context.default_window_icon));
  if (!native_window) return std::move(native_window).take_error();
  auto app_window = std::make_shared<Window>(window.label, *native_window, setup.layer.loop());

  if (!native.webview_runtime_available()) {
    native.show_error_dialog("Error", runtime_missing_text(platform_kind));
    (*native_window)->destroy();
    return fail(platform_kind == Platform::windows
                    ? "the WebView2 run-time could not be found"
                    : "the web engine's helper processes could not be found");
  }
  options.autoplay_without_gesture = !window.additional_browser_args;
  // On Windows the backend asks the system for the user's UI language.
  if (platform_kind != Platform::windows) options.language = user_ui_language();
  options.https_schemes = window.use_https_scheme;
  options.user_agent = window.user_agent;
  options.devtools = false;  // whatever the window asks
  options.zoom_hotkeys = window.zoom_hotkeys_enabled;
  options.automation = automation_requested();
  options.transparent = window.transparent;
  options.url = page_url(window, platform_kind);

  Bridge& bridge = setup.bridge;
  std::string label = window.label;
  options.on_scheme_request = [&bridge, label, platform_kind, https = window.use_https_scheme](
                                  platform::WebRequest request, platform::WebRespond respond) {
    if (!is_bridge_request(request.url, platform_kind, https)) return respond(asset_response());
    handle_scheme_request(bridge, label, std::move(request), std::move(respond));
  };
  options.on_message = [&bridge, label](std::string text, std::string document_url) {
    handle_post_message(bridge, label, text, document_url);
  };
  // Off, a file dropped on the page is the web engine's to handle.
  if (window.drag_drop_enabled) {
    WindowLayer& layer = setup.layer;
    options.on_file_drag = [&layer, label](platform::FileDragEvent drag) {
      PageEvent event = file_drag_event(drag);
      layer.emit_to_window(event.name, label, event.payload);
    };
  }

  // The page loads on the loop once set-up returns; by then the web view is
  // registered, so its first calls find it.
  auto native_webview = native.create_webview(**native_window, std::move(options));
  if (!native_webview) {
    (*native_window)->destroy();
    return std::move(native_webview).take_error();
  }
  auto webview = std::make_shared<WindowWebView>(window.label, window.label, setup.layer.loop(),
                                                 *native_webview);
  // The registry holds web views weakly; the window keeps its own alive.
  app_window->add_webview(webview);
  setup.layer.add_window(app_window);
  bridge.webviews().add(webview);
  return {};
}

Result<void> setup_windows(const WindowSetup& setup) {
  // A context without a window to create runs without a display.
  bool display_open = false;
  for (const WindowSettings& window : setup.context.settings.app.window_settings) {
    if (!window.create) continue;
    if (!display_open && !setup.layer.platform().initialize())
      return fail("failed to open the display");
    display_open = true;
    auto created = create_window_with_webview(window, setup);
    if (!created) return created;
    // The user may close the window while its web view is made (WebView2's
    // creation runs the thread's messages).
    if (!setup.layer.windows().find(window.label))
      return fail("the window " + window.label + " was destroyed while it was created");
  }
  return {};
}

}  // namespace kavrin
