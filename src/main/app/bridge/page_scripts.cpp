#include "main/app/bridge/page_scripts.hpp"

#include "main/app/bridge/bridge_literals.hpp"
#include "main/app/bridge/script_text.hpp"

namespace kavrin::embedded {
extern const std::string_view bridge_init_js;
extern const std::string_view bundle_init_js;
extern const std::string_view core_init_js;
extern const std::string_view drag_region_js;
extern const std::string_view event_init_js;
extern const std::string_view event_plugin_js;
extern const std::string_view freeze_js;
extern const std::string_view ipc_post_js;
extern const std::string_view isolation_js;
extern const std::string_view marker_js;
extern const std::string_view metadata_js;
extern const std::string_view notification_init_js;
extern const std::string_view path_plugin_js;
extern const std::string_view pattern_js;
extern const std::string_view process_ipc_message_js;
}  // namespace kavrin::embedded

namespace kavrin {

namespace em = embedded;

namespace {
std::string os_name_json(Platform platform) { return to_json_text(os_name(platform)); }
}  // namespace

std::string fill_bridge_init_script(Platform platform, std::string_view invoke_key) {
  // The order matters only in principle: none of the inserted texts holds a
  // placeholder, so no later step can change an earlier insertion.
  std::string script =
      replace_all(em::bridge_init_js, "__RAW_process_ipc_message_fn__", em::process_ipc_message_js);
  script = replace_all(script, "__TEMPLATE_os_name__", json_to_script_value(os_name_json(platform)));
  script = replace_all(script, "__TEMPLATE_fetch_channel_data_command__",
                       json_to_script_value(to_json_text(bridge_literals::channel_fetch_command)));
  return replace_all(script, "__TEMPLATE_invoke_key__",
                     json_to_script_value(to_json_text(invoke_key)));
}

std::string fill_ipc_post_script(Platform platform) {
  return replace_all(em::ipc_post_js, "__TEMPLATE_os_name__", os_name_json(platform));
}

std::string fill_metadata_script(std::string_view window_label, std::string_view webview_label) {
  std::string script =
      replace_all(em::metadata_js, "__TEMPLATE_window_label__", to_json_text(window_label));
  return replace_all(script, "__TEMPLATE_webview_label__", to_json_text(webview_label));
}

std::string fill_core_init_script(Platform platform, std::string_view invoke_key,
                                  bool use_https_scheme) {
  std::string script = replace_all(em::core_init_js, "__TEMPLATE_os_name__", os_name_json(platform));
  script = replace_all(script, "__TEMPLATE_protocol_scheme__",
                       to_json_text(use_https_scheme ? "https" : "http"));
  return replace_all(script, "__TEMPLATE_invoke_key__", to_json_text(invoke_key));
}

std::string fill_bundle_init_script(Platform platform, std::string_view invoke_key,
                                    bool freeze_prototype, bool use_https_scheme) {
  const std::string pattern =
      replace_all(em::pattern_js, "__TEMPLATE_pattern__", R"({"pattern":"brownfield"})");
  const std::string isolation =
      replace_all(em::isolation_js, "__TEMPLATE_isolation_origin__", to_json_text(""));
  const std::string core = fill_core_init_script(platform, invoke_key, use_https_scheme);

  std::string script = replace_all(em::bundle_init_js, "__RAW_freeze_prototype__",
                                   freeze_prototype ? em::freeze_js : std::string_view{});
  script = replace_all(script, "__RAW_pattern_script__", pattern);
  script = replace_all(script, "__RAW_isolation_script__", isolation);
  script = replace_all(script, "__RAW_core_script__", core);
  return replace_all(script, "__RAW_event_initialization_script__", em::event_init_js);
}

std::string fill_path_plugin_script(Platform platform) {
  const bool windows = platform == Platform::windows;
  std::string script =
      replace_all(em::path_plugin_js, "__TEMPLATE_sep__", to_json_text(windows ? "\\" : "/"));
  return replace_all(script, "__TEMPLATE_delimiter__", to_json_text(windows ? ";" : ":"));
}

std::string event_plugin_script() { return std::string(em::event_plugin_js); }

std::string fill_drag_region_script(Platform platform) {
  return replace_all(em::drag_region_js, "__TEMPLATE_os_name__", os_name_json(platform));
}

std::string fill_notification_init_script() {
  // "true" on every platform: the shell answers the permission questions
  // itself and never asks the user, so the page need not ask at load.
  return replace_all(em::notification_init_js, "__TEMPLATE_windows__", "true");
}

std::vector<PageScript> assemble_page_scripts(const PageScriptInputs& in) {
  std::vector<PageScript> scripts;
  scripts.push_back({fill_ipc_post_script(in.platform)});
  scripts.push_back({std::string(em::marker_js)});
  scripts.push_back({std::string(in.bridge_init_script)});
  scripts.push_back({fill_metadata_script(in.window_label, in.webview_label)});
  scripts.push_back(
      {fill_bundle_init_script(in.platform, in.invoke_key, in.freeze_prototype, in.use_https_scheme)});
  for (const std::string& script : in.plugin_scripts)
    scripts.push_back({"(function () { " + script + " })();"});
  for (std::string_view script : in.context_scripts) scripts.push_back({std::string(script)});
  for (const std::string& script : in.window_scripts) scripts.push_back({script});
  return scripts;
}

}  // namespace kavrin
