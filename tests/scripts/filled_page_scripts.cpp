// Writes the page scripts of a web view as the program fills them, so that the
// script tests run the program's own texts: <out>/<os>.json for each platform
// kind holds the invoke key, the scripts in registration order (by name) and
// the scripts a test may run alone.
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "context/app_context.hpp"
#include "main/app/bridge/page_scripts.hpp"

namespace kavrin {
namespace {

// A key with every character the key alphabet allows that a script quotes.
constexpr std::string_view test_invoke_key = "Hw0rld.-:+=^!/*?&<>(";

nlohmann::ordered_json filled_scripts(Platform platform, const AppContext& context) {
  // The order of the program's plug-ins: the program's own first, then the
  // built-in ones (path, event, window).
  const std::vector<std::string> plugin_scripts{
      fill_notification_init_script(), fill_path_plugin_script(platform), event_plugin_script(),
      fill_drag_region_script(platform)};
  const std::string bridge_init = fill_bridge_init_script(platform, test_invoke_key);
  PageScriptInputs inputs;
  inputs.platform = platform;
  inputs.invoke_key = test_invoke_key;
  inputs.bridge_init_script = bridge_init;
  inputs.window_label = "main";
  inputs.webview_label = "main";
  inputs.plugin_scripts = plugin_scripts;
  inputs.context_scripts = *context.page_scripts;

  const std::vector<std::string_view> names{
      "ipc_post",          "marker",           "bridge_init",  "metadata",    "bundle_init",
      "notification_init", "path_plugin",      "event_plugin", "drag_region", "global_api",
      "autostart_api",     "notification_api", "process_api",  "updater_api"};
  const std::vector<PageScript> scripts = assemble_page_scripts(inputs);
  if (scripts.size() != names.size()) throw std::runtime_error("the page has a script of no name");

  nlohmann::ordered_json page = nlohmann::ordered_json::array();
  for (std::size_t i = 0; i < scripts.size(); ++i)
    page.push_back({{"name", names[i]}, {"text", scripts[i].text}});
  return {{"invoke_key", test_invoke_key},
          {"page", page},
          {"alone",
           {{"marker", scripts[1].text},
            {"core_init", fill_core_init_script(platform, test_invoke_key)}}}};
}

}  // namespace
}  // namespace kavrin

int main(int argc, char** argv) {
  using namespace kavrin;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const AppContext context = build_app_context(AssetTable());
  for (Platform platform : {Platform::linux, Platform::windows}) {
    const std::string path = std::string(argv[1]) + "/" + std::string(os_name(platform)) + ".json";
    std::ofstream out(path, std::ios::binary);
    out << filled_scripts(platform, context).dump(1);
    if (!out.flush()) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
