// One bridge call over the scheme transport, end to end on the program's side:
// request parse, access check, a granted command that answers at once, and
// the serialised HTTP answer.
#include <benchmark/benchmark.h>

#include "context/grant_table.hpp"
#include "main/app/bridge/bridge.hpp"
#include "main/app/bridge/scheme_transport.hpp"

namespace {

using namespace kavrin;

// A web view whose script evaluation always succeeds without running anything, and whose label and
// window label are both "main", the label the grants below require.
class BenchWebView : public WebView {
 public:
  const std::string& label() const override { return label_; }
  const std::string& window_label() const override { return label_; }
  Result<void> evaluate_script(std::string) override { return {}; }

 private:
  std::string label_ = "main";
};

// One bridge shared by every benchmark thread, as the web view's callbacks and
// the workers share the application's.
struct SharedBridge {
  // Builds the grants, the plugin, the web view registry, the bridge and the request once, so the
  // timed loop only handles the call.
  SharedBridge();
  GrantTable grants;
  PluginList plugins;
  WebViewRegistry webviews;
  std::shared_ptr<BenchWebView> webview = std::make_shared<BenchWebView>();
  std::unique_ptr<Bridge> bridge;
  platform::WebRequest request;
};

SharedBridge::SharedBridge() {
  GrantList list;
  // Two grants for the same command, both for window "main": one for local callers and one for
  // remote pages under the origin pattern, which the request's Origin header falls under.
  list.push_back(std::make_shared<Grant>(
      Grant{std::nullopt, {*compile_window_pattern("main")}, {}, LocalContext{}}));
  list.push_back(std::make_shared<Grant>(
      Grant{std::nullopt,
            {*compile_window_pattern("main")},
            {},
            RemoteContext{*compile_origin_pattern("https://app.kavrin.example/*")}}));
  (void)insert_grant(grants, "plugin:autostart|is_enabled", std::move(list));

  Plugin autostart;
  autostart.name = "autostart";
  // Resolves at once with true for "is_enabled" and declines any other command, so no deferred
  // work enters the measurement.
  autostart.commands = [](std::string_view command, Invocation invocation) {
    if (command != "is_enabled") return false;
    invocation.resolve(nlohmann::json(true));
    return true;
  };
  plugins.add_plugin(std::move(autostart));
  webviews.add(webview);

  BridgeSettings settings;
  // The request's Kavrin-Invoke-Key header repeats this value.
  settings.invoke_key = "0123456789abcdefghij";
  settings.frontend = *parse_url("https://app.kavrin.example/");
  settings.scheme_names = {"ipc"};
  bridge = std::make_unique<Bridge>(settings, grants, plugins, webviews);

  request.method = "POST";
  // The path percent-encodes ':' as %3A and '|' as %7C, so it decodes to the grant key
  // "plugin:autostart|is_enabled".
  request.url = "ipc://localhost/plugin%3Aautostart%7Cis_enabled";
  request.headers = {{"Content-Type", "application/json"},
                     {"Kavrin-Invoke-Key", settings.invoke_key},
                     {"Origin", "https://app.kavrin.example"},
                     {"Kavrin-Callback", "3735928559"},
                     {"Kavrin-Error", "4022250974"},
                     {"Accept", "*/*"},
                     {"User-Agent", "Mozilla/5.0"}};
  std::string body = "{}";
  request.body.assign(body.begin(), body.end());
}

void BM_SchemeCall(benchmark::State& state) {
  // A function-local static is built once, with thread-safe initialisation, and every thread of
  // the 8-thread run then calls the same bridge.
  static SharedBridge shared;
  std::size_t bytes = 0;
  for (auto _ : state) {
    handle_scheme_request(*shared.bridge, "main", shared.request,
                          [&](platform::WebResponse response) { bytes += response.body.size(); });
  }
  benchmark::DoNotOptimize(bytes);
}
// UseRealTime reports wall time, which is what the 8-thread run is judged by.
BENCHMARK(BM_SchemeCall)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace
