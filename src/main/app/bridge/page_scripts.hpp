// The scripts that every page of a web view receives before its own, filled
// from their embedded templates, and their order.
//
// Page-side names the program relies on (all under window):
//   __KAVRIN_INTERNALS__.runCallback(id, value)   answers and channel messages
//   __KAVRIN_INTERNALS__.invoke(cmd, payload, options)
//   __KAVRIN_INTERNALS__.eventListeners            event name -> {event id: handler callback id}
//   __KAVRIN_EMIT_EVENT__(event, [event ids])      delivers {event, payload} to those listeners
//   __KAVRIN_EVENT_PLUGIN_INTERNALS__.unregisterListener(event, eventId)
//   ipc.postMessage(text)                          the post-message transport
// The page's listen() enters {event id: handler id} into eventListeners itself
// once plugin:event|listen has answered the event id.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "main/app/bridge/platform_kind.hpp"

namespace kavrin {

// The bridge's initialisation script: the send function with the key, the
// message function, the operating-system name and the channel-fetch command.
std::string fill_bridge_init_script(Platform platform, std::string_view invoke_key);

// window.ipc.postMessage over the platform's web-message channel.
std::string fill_ipc_post_script(Platform platform);

// The read-only labels of the current window and web view.
std::string fill_metadata_script(std::string_view window_label, std::string_view webview_label);

// invoke, the callbacks and convertFileSrc.
std::string fill_core_init_script(Platform platform, std::string_view invoke_key,
                                  bool use_https_scheme = false);

// One function run at once holding, in order: the prototype freeze (only
// when asked), the "brownfield" pattern, the (empty) isolation, the core and
// the event delivery.
std::string fill_bundle_init_script(Platform platform, std::string_view invoke_key,
                                    bool freeze_prototype = false, bool use_https_scheme = false);

// The page scripts of the built-in plug-ins and of the notification plug-in,
// unwrapped (the assembly wraps each plug-in script in its own function).
std::string fill_path_plugin_script(Platform platform);
std::string event_plugin_script();
std::string fill_drag_region_script(Platform platform);
std::string fill_notification_init_script();

struct PageScript {
  std::string text;
  bool main_frame_only = true;
};

struct PageScriptInputs {
  Platform platform = current_platform();
  std::string_view invoke_key;
  std::string_view bridge_init_script;  // filled once at start-up
  std::string_view window_label;
  std::string_view webview_label;
  bool freeze_prototype = false;
  bool use_https_scheme = false;
  std::span<const std::string> plugin_scripts;        // in plug-in-list order
  std::span<const std::string_view> context_scripts;  // the context's page_scripts, templates too
  std::span<const std::string> window_scripts;        // the window's own
};

// The ordered list a web view registers: ipc_post_script, the marker, the
// bridge, the metadata, the bundle, the plug-in scripts, the context's
// scripts, the window's scripts.
std::vector<PageScript> assemble_page_scripts(const PageScriptInputs& inputs);

}  // namespace kavrin
