/*
 * Fills the embedded page-script templates. First the bridge's shared names replace the __RAW_
 * placeholders, then per-template values such as the OS name, the labels and the invoke key are
 * inserted, mostly as JSON text. It then returns the ordered list of scripts for a web view.
 */
#include "main/app/bridge/page_scripts.hpp"

#include <utility>

#include "embedded/scripts.hpp"
#include "main/app/bridge/bridge_literals.hpp"
#include "main/app/bridge/script_text.hpp"

namespace kavrin {

namespace em = embedded;

namespace {

namespace lit = bridge_literals;

// The bridge's names that the scripts share with the C++ code, each spelled
// __RAW_<name>__ in a script.
constexpr std::pair<std::string_view, std::string_view> bridge_names[] = {
    {"__RAW_internals_name__", lit::internals_name},
    {"__RAW_to_ipc_key__", lit::to_ipc_key},
    {"__RAW_invoke_key_field__", lit::invoke_key_field},
    {"__RAW_invoke_key_header__", lit::invoke_key_header},
    {"__RAW_callback_header__", lit::callback_header},
    {"__RAW_error_header__", lit::error_header},
    {"__RAW_response_header__", lit::response_header},
    {"__RAW_emit_event_name__", lit::emit_event_name},
    {"__RAW_bridge_scheme__", lit::bridge_scheme},
};

// An embedded script with the bridge's names in. Each template gets them
// before any other text goes in, so that no inserted value is scanned for them.
std::string with_names(std::string_view script) {
  std::string out(script);
  // Each placeholder is replaced across the whole text, one pass per name.
  for (const auto& [placeholder, name] : bridge_names) out = replace_all(out, placeholder, name);
  return out;
}

std::string os_name_json(Platform platform) { return to_json_text(os_name(platform)); }

}  // namespace

// Unlike the other templates, the values here go through json_to_script_value before insertion.
// The message-processing script is inserted raw, already carrying its names.
std::string fill_bridge_init_script(Platform platform, std::string_view invoke_key) {
  // The order matters only in principle: none of the inserted texts holds a
  // placeholder, so no later step can change an earlier insertion.
  std::string script = replace_all(with_names(em::bridge_init_js), "__RAW_process_ipc_message_fn__",
                                   with_names(em::process_ipc_message_js));
  script =
      replace_all(script, "__TEMPLATE_os_name__", json_to_script_value(os_name_json(platform)));
  script = replace_all(script, "__TEMPLATE_fetch_channel_data_command__",
                       json_to_script_value(to_json_text(bridge_literals::channel_fetch_command)));
  // The key is inserted as a JSON string.
  return replace_all(script, "__TEMPLATE_invoke_key__",
                     json_to_script_value(to_json_text(invoke_key)));
}

std::string fill_ipc_post_script(Platform platform) {
  return replace_all(with_names(em::ipc_post_js), "__TEMPLATE_os_name__", os_name_json(platform));
}

std::string fill_metadata_script(std::string_view window_label, std::string_view webview_label) {
  // The labels are JSON-encoded, so quotes or backslashes in a label stay inside the string.
  std::string script = replace_all(with_names(em::metadata_js), "__TEMPLATE_window_label__",
                                   to_json_text(window_label));
  return replace_all(script, "__TEMPLATE_webview_label__", to_json_text(webview_label));
}

std::string fill_core_init_script(Platform platform, std::string_view invoke_key,
                                  bool use_https_scheme) {
  std::string script =
      replace_all(with_names(em::core_init_js), "__TEMPLATE_os_name__", os_name_json(platform));
  script = replace_all(script, "__TEMPLATE_protocol_scheme__",
                       to_json_text(use_https_scheme ? "https" : "http"));
  return replace_all(script, "__TEMPLATE_invoke_key__", to_json_text(invoke_key));
}

std::string fill_bundle_init_script(Platform platform, std::string_view invoke_key,
                                    bool freeze_prototype, bool use_https_scheme) {
  // The pattern template gets a fixed JSON object.
  const std::string pattern = replace_all(with_names(em::pattern_js), "__TEMPLATE_pattern__",
                                          R"({"pattern":"brownfield"})");
  const std::string isolation =
      replace_all(with_names(em::isolation_js), "__TEMPLATE_isolation_origin__", to_json_text(""));
  const std::string core = fill_core_init_script(platform, invoke_key, use_https_scheme);

  // When freezing is off, the placeholder is replaced by nothing.
  std::string script = replace_all(with_names(em::bundle_init_js), "__RAW_freeze_prototype__",
                                   freeze_prototype ? with_names(em::freeze_js) : std::string());
  script = replace_all(script, "__RAW_pattern_script__", pattern);
  script = replace_all(script, "__RAW_isolation_script__", isolation);
  // The core placeholder receives the complete core init script, already filled with the OS name,
  // protocol and key.
  script = replace_all(script, "__RAW_core_script__", core);
  return replace_all(script, "__RAW_event_initialization_script__", with_names(em::event_init_js));
}

std::string fill_path_plugin_script(Platform platform) {
  const bool windows = platform == Platform::windows;
  // Windows gets "\" as separator and ";" as delimiter, and other platforms get "/" and ":". JSON
  // encoding escapes the backslash.
  std::string script = replace_all(with_names(em::path_plugin_js), "__TEMPLATE_sep__",
                                   to_json_text(windows ? "\\" : "/"));
  return replace_all(script, "__TEMPLATE_delimiter__", to_json_text(windows ? ";" : ":"));
}

std::string event_plugin_script() { return with_names(em::event_plugin_js); }

std::string fill_drag_region_script(Platform platform) {
  return replace_all(with_names(em::drag_region_js), "__TEMPLATE_os_name__",
                     os_name_json(platform));
}

std::string fill_notification_init_script() {
  // "true" on every platform: the program answers the permission questions
  // itself and never asks the user, so the page need not ask at load.
  return replace_all(with_names(em::notification_init_js), "__TEMPLATE_windows__", "true");
}

// The order is the IPC post script, the marker, the prefilled bridge init script, the metadata,
// the bundle, then the plugin, context and window scripts in the order given.
std::vector<PageScript> assemble_page_scripts(const PageScriptInputs& in) {
  std::vector<PageScript> scripts;
  scripts.push_back({fill_ipc_post_script(in.platform)});
  scripts.push_back({with_names(em::marker_js)});
  scripts.push_back({std::string(in.bridge_init_script)});
  scripts.push_back({fill_metadata_script(in.window_label, in.webview_label)});
  scripts.push_back({fill_bundle_init_script(in.platform, in.invoke_key, in.freeze_prototype,
                                             in.use_https_scheme)});
  for (const std::string& script : in.plugin_scripts)
    scripts.push_back({"(function () { " + script + " })();"});
  // Context scripts get the bridge names filled in, while window scripts are passed unchanged.
  for (std::string_view script : in.context_scripts) scripts.push_back({with_names(script)});
  for (const std::string& script : in.window_scripts) scripts.push_back({script});
  return scripts;
}

}  // namespace kavrin
