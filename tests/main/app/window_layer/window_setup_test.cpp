/*
 * Runs setup_windows for the context's main window against a fake platform and checks everything
 * it hands over: the window options and the web view options with schemes, scripts and data
 * folder. It also covers how scheme requests are split between the bridge and the page scheme, how
 * file drags turn into window events, and the failure paths. The fixture wires a Bridge and a
 * WindowLayer over shared registries. It points XDG_DATA_HOME at a folder for this process and
 * runs setup inside a task posted to the loop and then drained.
 */
#include "main/app/window_layer/window_setup.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <tuple>

#include "main/app/bridge/page_scripts.hpp"
#include "platform/fake/window_platform_fake.hpp"

namespace kavrin {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The context's own window on a fake platform whose primary monitor is at
// 150 %, with the data home in a temporary folder.
struct WindowSetupTest : ::testing::Test {
  // Named by process id and removed in both the constructor and the destructor.
  fs::path data_home =
      fs::temp_directory_path() / ("kavrin-window-setup-" + std::to_string(getpid()));
  AppContext context = build_app_context(AssetTable{});
  platform::ThreadEventLoop loop;
  platform::FakeWindowPlatform platform;
  GrantTable grants;
  PluginList plugins;
  WebViewRegistry webviews;
  WindowRegistry windows;
  // Members are built in declaration order, so grants, plugins and webviews exist before the
  // bridge that takes them.
  Bridge bridge{BridgeSettings{"0123456789abcdefghij"}, grants, plugins, webviews};
  // The layer shares webviews with the bridge. The last argument runs each task at once on the
  // calling thread.
  WindowLayer layer{platform, loop, webviews, windows, [](std::function<void()> task) { task(); }};

  WindowSetupTest() {
    fs::remove_all(data_home);
    setenv("XDG_DATA_HOME", data_home.c_str(), 1);
    platform::MonitorInfo monitor;
    monitor.scale_factor = 1.5;
    // The work area is 72 pixels shorter than the monitor, as under a task bar.
    monitor.rect = {{0, 0}, {2880, 1620}};
    monitor.work_area = {{0, 0}, {2880, 1548}};
    platform.fake_desktop.monitor_list = {monitor};
  }
  ~WindowSetupTest() override { fs::remove_all(data_home); }

  Result<void> setup() {
    // Inputs: the context, bridge, layer, the same 20-character text the bridge holds, the bridge
    // script and one plug-in script, the Linux drag region.
    WindowSetup inputs{context,        bridge,
                       layer,          "0123456789abcdefghij",
                       "/* bridge */", {fill_drag_region_script(Platform::linux)}};
    Result<void> result;
    // Windows are made on the loop's thread.
    loop.post([&] { result = setup_windows(inputs); });
    loop.drain();
    return result;
  }
};

TEST_F(WindowSetupTest, BuildsTheMainWindowAndItsWebView) {
  ASSERT_TRUE(setup());
  ASSERT_EQ(platform.window_options.size(), 1u);
  const auto& window = platform.window_options[0];
  EXPECT_EQ(window.title, "Kavrin");
  EXPECT_FALSE(window.decorations);
  // The 1360 x 860 window is 2040 x 1290 physical at 1.5. The gaps (2880 - 2040) / 2 = 420 and
  // (1548 - 1290) / 2 = 129, divided by 1.5, give 280 and 86.
  EXPECT_EQ(window.position, (std::pair{280.0, 86.0}));
  EXPECT_EQ(window.icon.width, 32u);

  ASSERT_EQ(platform.webviews.size(), 1u);
  const auto& options = platform.webviews[0]->options;
  EXPECT_EQ(options.url, "https://app.kavrin.example/");
  EXPECT_EQ(options.schemes, (std::vector<std::string>{"kavrin", "ipc"}));
  EXPECT_EQ(options.browser_arguments,
            "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
            "--autoplay-policy=no-user-gesture-required");
  EXPECT_TRUE(options.autoplay_without_gesture);
  EXPECT_FALSE(options.devtools);
  // With no folder of its own, the web view's data goes under the data home in the identifier's
  // folder, which setup creates.
  EXPECT_EQ(options.data_folder, data_home / "app.kavrin.desktop");
  EXPECT_TRUE(fs::is_directory(data_home / "app.kavrin.desktop"));

  // The post-message script first, the bridge script third, the drag region
  // among the plug-in scripts.
  ASSERT_GE(options.scripts.size(), 6u);
  EXPECT_NE(options.scripts[0].text.find("messageHandlers.ipc"), std::string::npos);
  EXPECT_EQ(options.scripts[2].text, "/* bridge */");
  EXPECT_NE(options.scripts[5].text.find("data-kavrin-drag-region"), std::string::npos);

  EXPECT_NE(webviews.find("main"), nullptr);
  auto registered = layer.windows().find("main");
  ASSERT_NE(registered, nullptr);
  EXPECT_TRUE(registered->is_single_webview_window());
  // The label the web view holds leads back to the same registered window.
  EXPECT_EQ(layer.windows().find(webviews.find("main")->window_label()), registered);
}

TEST_F(WindowSetupTest, AnswersTheAssetSchemeWithNotFound) {
  ASSERT_TRUE(setup());
  platform::WebResponse answer;
  // The test reads answer right after each call, so it expects the reply to come before the call
  // returns. With an empty asset table the page request gets 404.
  platform.webviews[0]->options.on_scheme_request(
      {"GET", "kavrin://localhost/index.html", {}, {}},
      [&](platform::WebResponse r) { answer = std::move(r); });
  EXPECT_EQ(answer.status, 404);
  platform.webviews[0]->options.on_scheme_request(
      {"PUT", "ipc://localhost/x", {}, {}},
      [&](platform::WebResponse r) { answer = std::move(r); });
  // A PUT to the bridge scheme gets 405. The two codes tell which handler answered.
  EXPECT_EQ(answer.status, 405);
}

// The bridge is reached as the scheme "ipc" on Linux and as the host
// "ipc.localhost" of http (https with "useHttpsScheme") on Windows; any other
// address of the web view's schemes is the program's own page scheme.
TEST(BridgeRequest, TakesThePlatformsFormOfTheScheme) {
  const struct {
    const char* url;
    Platform platform;
    bool https;
    bool bridge;
  } cases[] = {
      {"ipc://localhost/plugin%3Aapp%7Cversion", Platform::linux, false, true},
      {"http://ipc.localhost/plugin%3Aapp%7Cversion", Platform::linux, false, false},
      {"kavrin://localhost/index.html", Platform::linux, false, false},
      {"http://ipc.localhost/plugin%3Aapp%7Cversion", Platform::windows, false, true},
      {"https://ipc.localhost/plugin%3Aapp%7Cversion", Platform::windows, true, true},
      {"https://ipc.localhost/x", Platform::windows, false, false},
      {"http://ipc.localhost/x", Platform::windows, true, false},
      {"ipc://localhost/x", Platform::windows, false, false},
      {"http://ipcx.localhost/x", Platform::windows, false, false},
      {"http://kavrin.localhost/index.html", Platform::windows, false, false},
  };
  // On Windows the flag must match the scheme, and the host must be exactly ipc.localhost; on
  // Linux only the ipc scheme counts.
  for (const auto& c : cases)
    EXPECT_EQ(is_bridge_request(c.url, c.platform, c.https), c.bridge) << c.url;
}

// On a Windows build the web view's requests of "http://ipc.localhost" reach
// the bridge and those of "http://kavrin.localhost" the page scheme.
TEST_F(WindowSetupTest, WindowsFormReachesTheBridge) {
  // A Windows bridge of its own over the same tables. The fixture's setup() would use the Linux
  // one, and no plug-in scripts are passed here.
  Bridge windows_bridge{BridgeSettings{"0123456789abcdefghij", Platform::windows}, grants, plugins,
                        webviews};
  WindowSetup inputs{context, windows_bridge, layer, "0123456789abcdefghij", "/* bridge */", {}};
  Result<void> result;
  loop.post([&] { result = setup_windows(inputs); });
  loop.drain();
  ASSERT_TRUE(result) << result.error();
  const auto& options = platform.webviews[0]->options;
  EXPECT_TRUE(options.language.empty()) << "the Windows backend asks the system";
  EXPECT_FALSE(options.https_schemes);
  platform::WebResponse answer;
  auto keep = [&](platform::WebResponse r) { answer = std::move(r); };
  // The bridge's form answers 405 to a PUT, while a page request and the Linux ipc form both fall
  // to the page scheme's 404.
  options.on_scheme_request({"PUT", "http://ipc.localhost/x", {}, {}}, keep);
  EXPECT_EQ(answer.status, 405);
  options.on_scheme_request({"POST", "http://kavrin.localhost/index.html", {}, {}}, keep);
  EXPECT_EQ(answer.status, 404);
  options.on_scheme_request({"PUT", "ipc://localhost/x", {}, {}}, keep);
  EXPECT_EQ(answer.status, 404) << "not the bridge's form on Windows";
}

// Each file drag reaches the pages of the window as its event, with paths
// and position where the kind has them.
TEST_F(WindowSetupTest, FileDragsBecomeTheWindowsDragEvents) {
  std::vector<std::tuple<std::string, std::string, json>> emitted;
  WindowEventHooks hooks;
  // Keeps every emission in order as event, label and payload.
  hooks.emit_to_window = [&](std::string_view event, std::string_view label, const json& payload) {
    emitted.emplace_back(std::string(event), std::string(label), payload);
  };
  layer.set_event_hooks(std::move(hooks));
  ASSERT_TRUE(setup());
  const auto& on_file_drag = platform.webviews[0]->options.on_file_drag;
  ASSERT_TRUE(on_file_drag);

  using Kind = platform::FileDragEvent::Kind;
  // One path holds a space, the other non-ASCII bytes; both must arrive unchanged.
  std::vector<std::string> paths{"/tmp/a b.txt", "/tmp/\xc3\xa9t\xc3\xa9.pdf"};
  on_file_drag({Kind::enter, paths, {12, 34}});
  // A negative position passes through as it is, and "over" carries no paths.
  on_file_drag({Kind::over, {}, {-3, 40}});
  on_file_drag({Kind::leave, {}, {}});
  on_file_drag({Kind::drop, paths, {56, 78}});
  ASSERT_EQ(emitted.size(), 4u);
  EXPECT_EQ(emitted[0], (std::tuple{"kavrin://drag-enter", "main",
                                    json{{"paths", paths}, {"position", {{"x", 12}, {"y", 34}}}}}));
  EXPECT_EQ(emitted[1],
            (std::tuple{"kavrin://drag-over", "main", json{{"position", {{"x", -3}, {"y", 40}}}}}));
  // A leave has neither paths nor position, so its payload is JSON null.
  EXPECT_EQ(emitted[2], (std::tuple{"kavrin://drag-leave", "main", json(nullptr)}));
  EXPECT_EQ(emitted[3], (std::tuple{"kavrin://drag-drop", "main",
                                    json{{"paths", paths}, {"position", {{"x", 56}, {"y", 78}}}}}));
}

TEST_F(WindowSetupTest, WithoutDragDropTheEngineKeepsFileDrags) {
  // Disabling drag and drop leaves on_file_drag empty, so no drag events reach the pages.
  context.settings.app.window_settings[0].drag_drop_enabled = false;
  ASSERT_TRUE(setup());
  EXPECT_FALSE(platform.webviews[0]->options.on_file_drag);
}

TEST_F(WindowSetupTest, MissingRuntimeShowsTheDialogAndFails) {
  // The fake reports that no web view runtime is present.
  platform.runtime = false;
  auto result = setup();
  ASSERT_FALSE(result);
  ASSERT_EQ(platform.dialogs.size(), 1u);
  EXPECT_EQ(platform.dialogs[0].first, "Error");
  EXPECT_EQ(platform.dialogs[0].second,
            "Could not find the WebView2 Runtime.\n\nMake sure it is installed or download it from "
            "the package libwebkit2gtk-4.1-0\n\nYou may have it installed on another user account, "
            "but it is not available for this one.");
  // The window made before the runtime check is destroyed, so nothing stays open after the
  // failure.
  EXPECT_TRUE(platform.windows[0]->destroyed());  // no window stays open
  EXPECT_TRUE(platform.webviews.empty());
}

TEST_F(WindowSetupTest, FailuresEndTheSetup) {
  // An ftp proxy is a scheme the argument builder refuses, so setup fails before any web view is
  // made.
  context.settings.app.window_settings[0].proxy_url = *parse_url("ftp://proxy.local/");
  EXPECT_FALSE(setup());
  EXPECT_TRUE(platform.webviews.empty());

  context.settings.app.window_settings[0].proxy_url.reset();
  // A folder under /proc cannot be created, so the failure carries the system's error text.
  context.settings.app.window_settings[0].data_directory = "/proc/kavrin/cannot";
  auto result = setup();
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("os error"), std::string::npos) << result.error();
}

}  // namespace
}  // namespace kavrin
