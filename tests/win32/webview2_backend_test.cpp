// The WebView2 backend against the stand-in run-time (its WebView2Loader.dll
// lies beside this program): what the backend asks of the run-time, in which
// order and on which thread, and how the window drives the controller.
#include <windows.h>

#include <WebView2.h>
#include <gtest/gtest.h>
#include <ole2.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/file_drop.hpp"
#include "platform/win32/win32_backend.hpp"
#include "platform/window_platform.hpp"
#include "win32/webview2_standin/standin_control.h"

namespace kavrin::platform {
namespace {

using standin::Entry;

// The record is fetched in two calls: one with no buffer returns its length, the second fills a
// buffer one longer for the terminator, and resize trims to what was actually written.
std::vector<Entry> record() {
  std::string text(kavrin_standin_record(nullptr, 0) + 1, '\0');
  text.resize(kavrin_standin_record(text.data(), text.size()));
  return standin::parse_record(text);
}

std::vector<Entry> calls(const std::string& name) {
  std::vector<Entry> found;
  for (auto& entry : record())
    if (entry.name == name) found.push_back(entry);
  return found;
}

// The index in the record of the first entry named `name`, or -1.
long index_of(const std::string& name) {
  auto entries = record();
  auto found = std::find_if(entries.begin(), entries.end(),
                            [&](const Entry& entry) { return entry.name == name; });
  return found == entries.end() ? -1 : static_cast<long>(found - entries.begin());
}

std::string request_field(unsigned id, const char* field) {
  std::string text(kavrin_standin_request_field(id, field, nullptr, 0) + 1, '\0');
  text.resize(kavrin_standin_request_field(id, field, text.data(), text.size()));
  return text;
}

// Dispatches every message already queued for this thread and returns as soon as the queue is
// empty, without waiting.
void pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// Pumps the thread's messages until `done` holds (on a loaded machine too).
bool pump_until(const std::function<bool()>& done) {
  // Waits at most 50 ms at a time for new input so `done` is rechecked often; after 60 seconds it
  // returns false, which callers assert on.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    pump();
  }
  return true;
}

std::string bounds_of(HWND window) {
  RECT area{};
  GetClientRect(window, &area);
  return "0,0," + std::to_string(area.right) + "," + std::to_string(area.bottom);
}

// A 640 by 480 window without decorations at (40, 40); every test here opens its windows with
// these options.
NativeWindowOptions frameless() {
  NativeWindowOptions options;
  options.title = "Kavrin";
  options.width = 640;
  options.height = 480;
  options.decorations = false;
  options.position = std::pair{40.0, 40.0};
  return options;
}

NativeWebViewOptions page(std::string url = "https://app.kavrin.example/") {
  NativeWebViewOptions options;
  options.url = std::move(url);
  options.data_folder =
      std::filesystem::path(L"C:\\users\\kavrin\\AppData\\Local\\app.kavrin.desktop");
  options.browser_arguments =
      "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
      "--autoplay-policy=no-user-gesture-required";
  // Three scripts, the third with its flag false; the settings test still expects all three
  // registered, in this order.
  options.scripts = {
      {"window.first = 1;", true}, {"window.second = 2;", true}, {"window.third = 3;", false}};
  options.schemes = {"kavrin", "ipc"};
  return options;
}

// The user's UI language as Windows names it, for the environment's options.
std::string system_ui_language() {
  // Turns the UI language id into a name such as "en-US"; the copy to char keeps only the low byte
  // of each wide character, which is all a locale name's letters need.
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), name, LOCALE_NAME_MAX_LENGTH,
                   LOCALE_ALLOW_NEUTRAL_NAMES);
  std::string text;
  for (wchar_t* c = name; *c; ++c) text += static_cast<char>(*c);
  return text;
}

struct WebView2Backend : ::testing::Test {
  std::unique_ptr<WindowPlatform> platform = make_window_platform();
  std::shared_ptr<NativeWindow> window;
  std::shared_ptr<NativeWebView> webview;

  WebView2Backend() {
    OleInitialize(nullptr);
    kavrin_standin_reset();
  }
  ~WebView2Backend() override {
    webview.reset();
    if (window) window->destroy();
    window.reset();
    pump();
    // Nothing of the run-time is kept once its web views are gone, and no
    // call ever came from another thread.
    EXPECT_EQ(kavrin_standin_live_objects(), 0);
    // The streamed message is built only when the expectation fails, that is when the list is not
    // empty, and names the first call that came from another thread.
    EXPECT_TRUE(calls_from_other_threads().empty()) << calls_from_other_threads()[0].name;
    OleUninitialize();
  }

  static std::vector<Entry> calls_from_other_threads() {
    std::vector<Entry> found;
    for (auto& entry : record())
      if (entry.name.starts_with("WrongThread")) found.push_back(entry);
    return found;
  }

  HWND handle() { return win32::window_handle(*window); }

  // A window with a web view, or the creation's error.
  Result<void> open(NativeWebViewOptions options = page()) {
    // On failure the error of the step that failed is returned; a window already made stays in
    // `window`, so the caller can still destroy it, as the creation failure test does.
    auto made = platform->create_window(frameless());
    if (!made) return std::move(made).take_error();
    window = *made;
    auto created = platform->create_webview(*window, std::move(options));
    if (!created) return std::move(created).take_error();
    webview = *created;
    return {};
  }
};

TEST_F(WebView2Backend, RuntimeIsTheStandInsAnswer) {
  EXPECT_TRUE(platform->webview_runtime_available());
  kavrin_standin_set_version(nullptr);
  EXPECT_FALSE(platform->webview_runtime_available());
}

TEST_F(WebView2Backend, EnvironmentGetsTheDataFolderArgumentsAndLanguage) {
  ASSERT_TRUE(open());
  auto environments = calls("CreateCoreWebView2EnvironmentWithOptions");
  ASSERT_EQ(environments.size(), 1u);
  // In order: the browser folder, the data folder, the browser arguments, the language and the
  // SDK's target version.
  const auto& arguments = environments[0].arguments;
  ASSERT_EQ(arguments.size(), 5u);
  EXPECT_EQ(arguments[0], "<null>") << "the installed run-time, as the loader finds it";
  EXPECT_EQ(arguments[1], "C:\\users\\kavrin\\AppData\\Local\\app.kavrin.desktop");
  EXPECT_EQ(arguments[2],
            "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
            "--autoplay-policy=no-user-gesture-required");
  EXPECT_EQ(arguments[3], system_ui_language());
  EXPECT_FALSE(arguments[3].empty());
  EXPECT_LE(arguments[3].size(), 32u);
  EXPECT_TRUE(!arguments[4].empty() && std::isdigit(static_cast<unsigned char>(arguments[4][0])))
      << "the SDK's target version: " << arguments[4];

  // A language the portable side names wins; no data folder is passed as none.
  webview.reset();
  window->destroy();
  // Resetting clears the record, so the second open's calls are counted alone; the web view is
  // released before its window, as in teardown.
  kavrin_standin_reset();
  NativeWebViewOptions options = page();
  options.language = "de-DE";
  options.data_folder.reset();
  ASSERT_TRUE(open(std::move(options)));
  environments = calls("CreateCoreWebView2EnvironmentWithOptions");
  ASSERT_EQ(environments.size(), 1u);
  EXPECT_EQ(environments[0].arguments[1], "<null>");
  EXPECT_EQ(environments[0].arguments[3], "de-DE");
}

TEST_F(WebView2Backend, SettingsScriptsFiltersThenThePage) {
  NativeWebViewOptions options = page();
  options.devtools = true;  // never switches the developer tools on
  options.zoom_hotkeys = false;
  ASSERT_TRUE(open(std::move(options)));
  const struct {
    const char* call;
    const char* value;
  } settings[] = {
      {"put_IsStatusBarEnabled", "0"},   {"put_AreDevToolsEnabled", "0"},
      {"put_IsZoomControlEnabled", "0"}, {"put_IsScriptEnabled", "1"},
      {"put_IsWebMessageEnabled", "1"},
  };
  // Each setting is put exactly once: the status bar and developer tools off whatever was asked,
  // zoom control following zoom_hotkeys, scripts and web messages on.
  for (const auto& setting : settings) {
    auto made = calls(setting.call);
    ASSERT_EQ(made.size(), 1u) << setting.call;
    EXPECT_EQ(made[0].arguments, std::vector<std::string>{setting.value}) << setting.call;
  }

  auto scripts = calls("AddScriptToExecuteOnDocumentCreated");
  ASSERT_EQ(scripts.size(), 3u);
  EXPECT_EQ(scripts[0].arguments[0], "window.first = 1;");
  EXPECT_EQ(scripts[1].arguments[0], "window.second = 2;");
  EXPECT_EQ(scripts[2].arguments[0], "window.third = 3;");

  auto filters = calls("AddWebResourceRequestedFilter");
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[0].arguments[0], "http://kavrin.*");
  EXPECT_EQ(filters[1].arguments[0], "http://ipc.*");

  auto navigations = calls("Navigate");
  ASSERT_EQ(navigations.size(), 1u);
  EXPECT_EQ(navigations[0].arguments[0], "https://app.kavrin.example/");
  // Loaded once every script's registration has completed.
  auto entries = record();
  // last_script ends as the index of the last completed script registration; Navigate must come
  // after it, so the page never loads before every script is in place.
  long last_script = -1, navigate = -1;
  for (long i = 0; i < static_cast<long>(entries.size()); ++i) {
    if (entries[i].name == "Completed" && !entries[i].arguments.empty() &&
        entries[i].arguments[0] == "AddScriptToExecuteOnDocumentCreated")
      last_script = i;
    if (entries[i].name == "Navigate") navigate = i;
  }
  EXPECT_GT(last_script, 0);
  EXPECT_GT(navigate, last_script);

  // With "useHttpsScheme" the schemes are https hosts.
  webview.reset();
  window->destroy();
  kavrin_standin_reset();
  options = page();
  // With https_schemes the filters use https, and zoom_hotkeys true turns the zoom control on.
  options.https_schemes = true;
  options.zoom_hotkeys = true;
  ASSERT_TRUE(open(std::move(options)));
  filters = calls("AddWebResourceRequestedFilter");
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[1].arguments[0], "https://ipc.*");
  EXPECT_EQ(calls("put_IsZoomControlEnabled")[0].arguments[0], "1");
}

// Environments are shared by data folder: a second web view with the same folder reuses the first
// one (one environment, two controllers), while a different folder makes a second environment.
TEST_F(WebView2Backend, OneEnvironmentPerDataFolder) {
  ASSERT_TRUE(open());
  auto second_window = platform->create_window(frameless());
  ASSERT_TRUE(second_window);
  auto same_folder = platform->create_webview(**second_window, page());
  ASSERT_TRUE(same_folder) << same_folder.error();
  EXPECT_EQ(calls("CreateCoreWebView2EnvironmentWithOptions").size(), 1u);
  EXPECT_EQ(calls("CreateCoreWebView2Controller").size(), 2u);

  auto third_window = platform->create_window(frameless());
  ASSERT_TRUE(third_window);
  NativeWebViewOptions other = page();
  other.data_folder = std::filesystem::path(L"C:\\other");
  auto other_folder = platform->create_webview(**third_window, std::move(other));
  ASSERT_TRUE(other_folder) << other_folder.error();
  EXPECT_EQ(calls("CreateCoreWebView2EnvironmentWithOptions").size(), 2u);
  // The extra web views are released before their windows are destroyed, as teardown does for the
  // first, so the live count can reach zero.
  same_folder->reset();
  other_folder->reset();
  (*second_window)->destroy();
  (*third_window)->destroy();
}

// A bridge answer made at once, one made later from a worker, and one that
// the bridge drops: the page gets the first two, and nothing of the third,
// which never goes on to the network and goes with its page.
TEST_F(WebView2Backend, SchemeRequestsAreAnsweredOnTheLoopsThread) {
  std::vector<WebRequest> seen;
  std::vector<std::thread> workers;
  NativeWebViewOptions options = page();
  // "/now" is answered inside the handler, "/later" from a worker after 50 ms with its own copy of
  // the responder, and "/dropped" never.
  options.on_scheme_request = [&](WebRequest request, WebRespond respond) {
    seen.push_back(request);
    if (request.url.ends_with("/now")) {
      respond({200, {{"Content-Type", "application/json"}, {"Kavrin-Response", "ok"}}, {'4', '2'}});
    } else if (request.url.ends_with("/later")) {
      workers.emplace_back([respond] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        respond({500, {{"Content-Type", "text/plain"}}, {'n', 'o'}});
      });
    }
    // "/dropped": the responder goes unused.
  };
  ASSERT_TRUE(open(std::move(options)));

  const char headers[] = "Origin: https://app.kavrin.example\r\nKavrin-Callback: 12";
  const unsigned now =
      kavrin_standin_raise_request("POST", "http://ipc.localhost/now", headers, "{}", 2);
  ASSERT_NE(now, 0u);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].url, "http://ipc.localhost/now");
  EXPECT_EQ(seen[0].body, (std::vector<std::uint8_t>{'{', '}'}));
  EXPECT_NE(std::find(seen[0].headers.begin(), seen[0].headers.end(),
                      std::pair<std::string, std::string>{"Kavrin-Callback", "12"}),
            seen[0].headers.end());
  // "at-once" means the answer was in place before the handler returned.
  EXPECT_EQ(request_field(now, "state"), "at-once");
  EXPECT_EQ(request_field(now, "status"), "200");
  EXPECT_EQ(request_field(now, "reason"), "OK");
  EXPECT_EQ(request_field(now, "headers"),
            "Content-Type: application/json\r\nKavrin-Response: ok\r\n");
  EXPECT_EQ(request_field(now, "body"), "42");

  const unsigned later =
      kavrin_standin_raise_request("POST", "http://ipc.localhost/later", headers, nullptr, 0);
  EXPECT_EQ(request_field(later, "state"), "deferred");
  // The worker's answer reaches the run-time only on this thread, so the request completes while
  // messages are pumped here.
  ASSERT_TRUE(pump_until([&] { return request_field(later, "state") == "completed"; }));
  EXPECT_EQ(request_field(later, "status"), "500");
  EXPECT_EQ(request_field(later, "reason"), "Internal Server Error");
  EXPECT_EQ(request_field(later, "body"), "no");

  const unsigned dropped =
      kavrin_standin_raise_request("POST", "http://ipc.localhost/dropped", headers, nullptr, 0);
  pump();
  // An unanswered request stays deferred rather than passing to the network, and navigating away
  // lets it go.
  EXPECT_EQ(request_field(dropped, "state"), "deferred") << "not left to the network";
  EXPECT_TRUE(request_field(dropped, "status").empty());
  ASSERT_TRUE(kavrin_standin_navigate("https://app.kavrin.example/next"));
  EXPECT_EQ(request_field(dropped, "state"), "abandoned") << "let go with its page";

  // The asset scheme reaches the same handler; other addresses are not ours.
  EXPECT_NE(
      kavrin_standin_raise_request("GET", "http://kavrin.localhost/index.html", "", nullptr, 0),
      0u);
  EXPECT_EQ(kavrin_standin_raise_request("GET", "http://example.com/", "", nullptr, 0), 0u);
  // An answer that the run-time cannot take leaves the request unanswered,
  // rather than leave it to the network.
  kavrin_standin_fail("CreateWebResourceResponse", E_OUTOFMEMORY);
  // With response creation forced to fail, even the "/now" answer cannot be delivered, and the
  // request stays deferred until the next navigation abandons it.
  const unsigned refused =
      kavrin_standin_raise_request("POST", "http://ipc.localhost/now", headers, nullptr, 0);
  EXPECT_EQ(request_field(refused, "state"), "deferred");
  ASSERT_TRUE(kavrin_standin_navigate("https://app.kavrin.example/third"));
  EXPECT_EQ(request_field(refused, "state"), "abandoned");
  // The workers are joined only at the end; the last pump delivers anything they left queued
  // before teardown checks the live count.
  for (auto& worker : workers) worker.join();
  pump();
}

TEST_F(WebView2Backend, PostedTextsReachTheHandlerWithTheirDocument) {
  std::vector<std::pair<std::string, std::string>> messages;
  NativeWebViewOptions options = page();
  options.on_message = [&](std::string text, std::string document) {
    messages.emplace_back(std::move(text), std::move(document));
  };
  ASSERT_TRUE(open(std::move(options)));
  // post_message sends a text and post_json a JSON value; only the text reaches on_message, paired
  // with the document's address.
  ASSERT_TRUE(kavrin_standin_post_message("https://app.kavrin.example/a", "{\"cmd\":\"x\"}"));
  ASSERT_TRUE(kavrin_standin_post_json("https://app.kavrin.example/a", "{\"cmd\":\"x\"}"));
  ASSERT_EQ(messages.size(), 1u) << "only texts are bridge messages";
  EXPECT_EQ(messages[0], (std::pair<std::string, std::string>{"{\"cmd\":\"x\"}",
                                                              "https://app.kavrin.example/a"}));

  webview->evaluate_script("window.answer(1)");
  auto scripts = calls("ExecuteScript");
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0].arguments[0], "window.answer(1)");
  ASSERT_TRUE(kavrin_standin_navigate("https://app.kavrin.example/b"));
  EXPECT_EQ(webview->url(), "https://app.kavrin.example/b");
}

TEST_F(WebView2Backend, ControllerFollowsTheWindow) {
  ASSERT_TRUE(open());
  // The controller is parented to the window, its last bounds equal the client area, and the web
  // view sits at (0, 0) with the window's inner size.
  EXPECT_EQ(kavrin_standin_parent_window(), handle());
  auto bounds = calls("put_Bounds");
  ASSERT_FALSE(bounds.empty());
  EXPECT_EQ(bounds.back().arguments[0], bounds_of(handle()));
  EXPECT_EQ(webview->position(), (PhysicalPoint{0, 0}));
  EXPECT_EQ(webview->size(), window->inner_size());

  // SetWindowPos sends the size change synchronously, so the new bounds are checked without
  // pumping.
  SetWindowPos(handle(), nullptr, 0, 0, 800, 700, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(calls("put_Bounds").back().arguments[0], bounds_of(handle()));
  EXPECT_EQ(webview->size(), window->inner_size());

  // A move without a resize must still tell the run-time that the parent moved.
  SetWindowPos(handle(), nullptr, 90, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_FALSE(calls("NotifyParentWindowPositionChanged").empty());

  // Minimizing hides the controller; restoring shows it again and resends the bounds of the client
  // area.
  window->minimize();
  EXPECT_EQ(calls("put_IsVisible").back().arguments[0], "0");
  window->unminimize();
  EXPECT_EQ(calls("put_IsVisible").back().arguments[0], "1");
  EXPECT_EQ(calls("put_Bounds").back().arguments[0], bounds_of(handle()));

  // The hand-over's focus request puts the focus into the page.
  const auto before = calls("MoveFocus").size();
  window->set_focus();
  // The pump lets any queued part of the focus request run before MoveFocus is counted.
  pump();
  auto focus = calls("MoveFocus");
  ASSERT_GT(focus.size(), before);
  EXPECT_EQ(focus.back().arguments[0], std::to_string(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC));
}

// The browser's window comes into the client area after the border; the
// border must lie above it to be reached.
TEST_F(WebView2Backend, ResizeBorderLiesAboveTheBrowsersWindow) {
  auto made = platform->create_window(frameless());
  ASSERT_TRUE(made);
  window = *made;
  win32::show_window(*window);  // no resize from here on raises the border
  HWND border = FindWindowExW(handle(), nullptr, L"KavrinResizeBorder", nullptr);
  ASSERT_TRUE(border);
  // A STATIC child standing in for the browser's window is put at the top of the z-order; GW_CHILD
  // returns the topmost child, so after the web view is made the border must be above it again.
  HWND browser = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 640, 480, handle(),
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_TRUE(browser);
  SetWindowPos(browser, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ASSERT_EQ(GetWindow(handle(), GW_CHILD), browser);
  auto created = platform->create_webview(*window, page());
  ASSERT_TRUE(created) << created.error();
  webview = *created;
  EXPECT_EQ(GetWindow(handle(), GW_CHILD), border);
}

TEST_F(WebView2Backend, FileDropsAreOursAndTheEnginesAreOff) {
  NativeWebViewOptions options = page();
  options.on_file_drag = [](FileDragEvent) {};
  ASSERT_TRUE(open(std::move(options)));
  // With a drag handler the engine's own outside drops are switched off once, and the window keeps
  // the drop registration, so a second registration is refused.
  auto drops = calls("put_AllowExternalDrop");
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0].arguments[0], "0");
  IDropTarget* other = win32::make_file_drop_target(handle(), [](FileDragEvent) {});
  EXPECT_EQ(RegisterDragDrop(handle(), other), DRAGDROP_E_ALREADYREGISTERED)
      << "the window takes outside drops itself";
  other->Release();

  webview.reset();
  window->destroy();
  kavrin_standin_reset();
  // Without a drag handler put_AllowExternalDrop is never called, leaving the engine's default.
  ASSERT_TRUE(open()) << "without a drag handler the engine keeps its own";
  EXPECT_TRUE(calls("put_AllowExternalDrop").empty());
}

// Each step of the creation that fails gives its text and the HRESULT, and
// leaves nothing of the run-time behind.
TEST_F(WebView2Backend, CreationFailuresNameTheStepAndTheResult) {
  const struct {
    const char* call;
    HRESULT result;
    const char* text;
  } cases[] = {
      {"CreateCoreWebView2EnvironmentWithOptions", E_ACCESSDENIED,
       "the WebView2 environment could not be created"},
      {"CreateCoreWebView2EnvironmentWithOptions:completed",
       HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "the WebView2 environment could not be created"},
      {"CreateCoreWebView2Controller", E_INVALIDARG,
       "the WebView2 controller could not be created"},
      {"CreateCoreWebView2Controller:completed", E_ABORT,
       "the WebView2 controller could not be created"},
      {"AddScriptToExecuteOnDocumentCreated:completed", E_FAIL,
       "a page script could not be registered"},
      {"Navigate", E_OUTOFMEMORY, "the web view could not load https://app.kavrin.example/"},
  };
  for (const auto& c : cases) {
    kavrin_standin_reset();
    kavrin_standin_fail(c.call, c.result);
    auto result = open();
    ASSERT_FALSE(result) << c.call;
    char code[32];
    // The expected ending is the code in eight upper-case hex digits, e.g. "(HRESULT 0x80004005)"
    // for E_FAIL.
    std::snprintf(code, sizeof code, "(HRESULT 0x%08lX)", static_cast<unsigned long>(c.result));
    EXPECT_TRUE(result.error().starts_with(c.text)) << c.call << ": " << result.error();
    EXPECT_TRUE(result.error().ends_with(code)) << c.call << ": " << result.error();
    // A failed creation leaves no web view; the window is destroyed and its messages pumped each
    // round, so the live count must be back to zero before the next case.
    EXPECT_FALSE(webview);
    window->destroy();
    window.reset();
    pump();
    EXPECT_EQ(kavrin_standin_live_objects(), 0) << c.call;
  }
}

TEST_F(WebView2Backend, ControllerIsClosedBeforeTheWindowGoes) {
  ASSERT_TRUE(open());
  bool closed_first = false;
  // on_destroyed runs while the window goes, so Close must already be in the record by then.
  window->on_destroyed([&] { closed_first = index_of("Close") >= 0; });
  window->request_close();
  pump();
  EXPECT_FALSE(IsWindow(win32::window_handle(*window)));
  EXPECT_TRUE(closed_first);
  // The web view outlives its window harmlessly.
  webview->evaluate_script("1");
  EXPECT_EQ(webview->url(), "");
  EXPECT_TRUE(calls("ExecuteScript").empty());
}

}  // namespace
}  // namespace kavrin::platform
