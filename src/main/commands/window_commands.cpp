/*
 * Answers the page's "window" and "webview" commands. Each row runs as its own task, handed to the
 * layer's spawn. A handler finds its target by label, or else from the calling web view. Then it
 * either waits on run_on_loop for an answer to a question, or posts an action to the loop and
 * resolves null at once. Calls on native windows, web views and the desktop in this file are made
 * only inside tasks given to the loop. The JSON helpers give positions, sizes and monitors one
 * shape, and screen_coordinate clamps the page's numbers to 32 bits.
 */
#include "main/commands/window_commands.hpp"

#include <cmath>
#include <limits>
#include <string_view>

#include "main/app/bridge/command_table.hpp"
#include "main/app/run_on_loop.hpp"

namespace kavrin {
namespace {

using Json = nlohmann::ordered_json;
using platform::Desktop;
using platform::NativeWindow;

using Layer = std::shared_ptr<WindowLayer>;
using FamilyCommand = Command<Layer>;

// One entry per monitor, in the order the desktop lists them.
Json monitors_json(Desktop& desktop) {
  Json list = Json::array();
  for (const auto& monitor : desktop.monitors()) list.push_back(monitor_json(monitor));
  return list;
}

Json cursor_json(Desktop& desktop) {
  auto point = desktop.cursor_position();
  Json answer;
  answer["x"] = point.x;
  answer["y"] = point.y;
  return answer;
}

// The text a command is rejected with when the loop takes no more tasks.
constexpr std::string_view loop_closed = "runtime error: event loop closed";

// "label" absent, null or empty: the calling window.
Result<std::optional<std::string>> label_argument(const Invocation& invocation) {
  // A value of another type, such as a number, rejects the command with the reader's error.
  auto label = invocation.optional_arg<std::string>("label");
  if (!label) return std::move(label).take_error();
  if (*label && (*label)->empty()) return std::optional<std::string>();
  return std::move(label).value();
}

// The window a command acts on: the one its "label" names, else the calling
// web view's.
Result<std::shared_ptr<Window>> target_window(WindowLayer& layer, const Invocation& invocation) {
  auto label = label_argument(invocation);
  if (!label) return std::move(label).take_error();
  std::shared_ptr<Window> window;
  // A label that is given but not found does not fall back to the caller's window. With no label
  // and no calling web view, the result is also "window not found".
  if (*label) {
    window = layer.windows().find(**label);
  } else if (auto webview = invocation.webview()) {
    window = layer.windows().find(webview->window_label());
  }
  if (!window) return fail("window not found");
  return window;
}

// Asks the loop a question about the window and waits for the answer.
template <class F>
auto ask(WindowLayer& layer, const std::shared_ptr<Window>& window, F question) {
  // The window is captured by shared pointer, so it stays alive until the loop has run the
  // question. The worker waits for the answer.
  return run_on_loop(layer.loop(), [window, question]() { return question(window->native()); });
}

// Hands an action to the loop without waiting for its effect.
template <class F>
void post_action(WindowLayer& layer, const Invocation& invocation,
                 const std::shared_ptr<Window>& window, F action) {
  // post returns false once the loop takes no more tasks. The resolve comes before the action has
  // run, so a question asked right after may still see the old state.
  if (!layer.loop().post([window, action] { action(window->native()); }))
    return invocation.reject(std::string(loop_closed));
  invocation.resolve(Json(nullptr));
}

// A question about the target window, answered on the loop.
template <Json (*question)(NativeWindow&)>
void window_query(const Layer& layer, const Invocation& invocation) {
  auto window = target_window(*layer, invocation);
  if (!window) return invocation.reject(window.error());
  // The loop's answer, or its error, goes to the page through answer_result.
  answer_result(invocation, ask(*layer, *window, question));
}

// A question about the desktop; the target window must exist all the same.
template <Json (*question)(Desktop&)>
void desktop_query(const Layer& layer, const Invocation& invocation) {
  auto window = target_window(*layer, invocation);
  if (!window) return invocation.reject(window.error());
  // Capturing `layer` by reference holds because run_on_loop waits for the answer before this
  // frame returns.
  answer_result(invocation,
                run_on_loop(layer->loop(), [&layer] { return question(layer->desktop()); }));
}

template <void (*action)(NativeWindow&)>
void window_action(const Layer& layer, const Invocation& invocation) {
  auto window = target_window(*layer, invocation);
  if (!window) return invocation.reject(window.error());
  post_action(*layer, invocation, *window, action);
}

// Read from the registry on this worker, without a trip to the loop.
void get_all_windows(const Layer& layer, const Invocation& invocation) {
  Json labels = Json::array();
  for (const auto& label : layer->windows().labels()) labels.push_back(label);
  invocation.resolve(labels);
}

void monitor_from_point(const Layer& layer, const Invocation& invocation) {
  // The label is checked before x and y, so a label of the wrong type is reported first.
  auto label = label_argument(invocation);
  if (!label) return invocation.reject(label.error());
  auto x = invocation.arg<double>("x");
  if (!x) return invocation.reject(x.error());
  auto y = invocation.arg<double>("y");
  if (!y) return invocation.reject(y.error());
  auto window = target_window(*layer, invocation);
  if (!window) return invocation.reject(window.error());
  // Coordinates are clamped before they are captured; x = 1e12 becomes 2147483647.
  answer_result(invocation, run_on_loop(layer->loop(), [&layer, x = screen_coordinate(*x),
                                                        y = screen_coordinate(*y)] {
                  return monitor_json(layer->desktop().monitor_from_point(x, y));
                }));
}

void toggle_maximize(const Layer& layer, const Invocation& invocation) {
  auto window = target_window(*layer, invocation);
  if (!window) return invocation.reject(window.error());
  // A question and then a separate action; the window may change between the two.
  auto maximized = ask(*layer, *window, [](NativeWindow& w) { return w.is_maximized(); });
  if (!maximized) return invocation.reject(maximized.error());
  if (*maximized)
    return post_action(*layer, invocation, *window, [](NativeWindow& w) { w.unmaximize(); });
  post_action(*layer, invocation, *window, [](NativeWindow& w) { w.maximize(); });
}

// Each question is its own request: the window may change between them.
void internal_toggle_maximize(const Layer& layer, const Invocation& invocation) {
  auto window = target_window(*layer, invocation);
  if (!window) return invocation.reject(window.error());
  // A window that is not resizable is left alone and the command resolves null. One that is
  // maximized is unmaximized whether or not it is maximizable. One that is not maximized is
  // maximized only if it is maximizable.
  auto resizable = ask(*layer, *window, [](NativeWindow& w) { return w.is_resizable(); });
  if (!resizable) return invocation.reject(resizable.error());
  if (!*resizable) return invocation.resolve(Json(nullptr));
  auto maximized = ask(*layer, *window, [](NativeWindow& w) { return w.is_maximized(); });
  if (!maximized) return invocation.reject(maximized.error());
  if (*maximized)
    return post_action(*layer, invocation, *window, [](NativeWindow& w) { w.unmaximize(); });
  auto maximizable = ask(*layer, *window, [](NativeWindow& w) { return w.is_maximizable(); });
  if (!maximizable) return invocation.reject(maximizable.error());
  if (!*maximizable) return invocation.resolve(Json(nullptr));
  post_action(*layer, invocation, *window, [](NativeWindow& w) { w.maximize(); });
}

// Every row below uses this tag.
constexpr CommandThread worker = CommandThread::worker;

// One row per word; each runs as its own task on a worker.
constexpr FamilyCommand window_commands[] = {
    {"scale_factor", window_query<+[](NativeWindow& w) { return Json(w.scale_factor()); }>, worker},
    {"inner_position",
     window_query<+[](NativeWindow& w) { return position_json(w.inner_position()); }>, worker},
    {"outer_position",
     window_query<+[](NativeWindow& w) { return position_json(w.outer_position()); }>, worker},
    {"inner_size", window_query<+[](NativeWindow& w) { return size_json(w.inner_size()); }>,
     worker},
    {"outer_size", window_query<+[](NativeWindow& w) { return size_json(w.outer_size()); }>,
     worker},
    {"is_fullscreen", window_query<+[](NativeWindow& w) { return Json(w.is_fullscreen()); }>,
     worker},
    {"is_minimized", window_query<+[](NativeWindow& w) { return Json(w.is_minimized()); }>, worker},
    {"is_maximized", window_query<+[](NativeWindow& w) { return Json(w.is_maximized()); }>, worker},
    {"is_focused", window_query<+[](NativeWindow& w) { return Json(w.is_focused()); }>, worker},
    {"is_decorated", window_query<+[](NativeWindow& w) { return Json(w.is_decorated()); }>, worker},
    {"is_resizable", window_query<+[](NativeWindow& w) { return Json(w.is_resizable()); }>, worker},
    {"is_maximizable", window_query<+[](NativeWindow& w) { return Json(w.is_maximizable()); }>,
     worker},
    {"is_minimizable", window_query<+[](NativeWindow& w) { return Json(w.is_minimizable()); }>,
     worker},
    {"is_closable", window_query<+[](NativeWindow& w) { return Json(w.is_closable()); }>, worker},
    {"is_visible", window_query<+[](NativeWindow& w) { return Json(w.is_visible()); }>, worker},
    {"is_enabled", window_query<+[](NativeWindow& w) { return Json(w.is_enabled()); }>, worker},
    {"is_always_on_top", window_query<+[](NativeWindow& w) { return Json(w.is_always_on_top()); }>,
     worker},
    {"title", window_query<+[](NativeWindow& w) { return Json(w.title()); }>, worker},
    {"theme", window_query<+[](NativeWindow& w) {
       // Every theme other than dark is reported as "light".
       return Json(w.theme() == platform::Theme::dark ? "dark" : "light");
     }>,
     worker},
    {"current_monitor",
     window_query<+[](NativeWindow& w) { return monitor_json(w.current_monitor()); }>, worker},
    {"primary_monitor",
     desktop_query<+[](Desktop& d) { return monitor_json(d.primary_monitor()); }>, worker},
    {"available_monitors", desktop_query<monitors_json>, worker},
    {"cursor_position", desktop_query<cursor_json>, worker},
    {"close", window_action<+[](NativeWindow& w) { w.request_close(); }>, worker},
    {"minimize", window_action<+[](NativeWindow& w) { w.minimize(); }>, worker},
    {"unminimize", window_action<+[](NativeWindow& w) { w.unminimize(); }>, worker},
    {"set_focus", window_action<+[](NativeWindow& w) { w.set_focus(); }>, worker},
    {"start_dragging", window_action<+[](NativeWindow& w) { w.start_dragging(); }>, worker},
    {"get_all_windows", get_all_windows, worker},
    {"monitor_from_point", monitor_from_point, worker},
    {"toggle_maximize", toggle_maximize, worker},
    {"internal_toggle_maximize", internal_toggle_maximize, worker},
};

// Read from the registry on this worker; the native side is not asked.
void get_all_webviews(const Layer& layer, const Invocation& invocation) {
  Json entries = Json::array();
  for (const auto& webview : layer->webviews().all()) {
    Json entry;
    entry["windowLabel"] = webview->window_label();
    entry["label"] = webview->label();
    entries.push_back(std::move(entry));
  }
  invocation.resolve(entries);
}

// A question about the web view that "label" names, else the calling one,
// answered on the loop.
template <Json (*question)(platform::NativeWebView&)>
void webview_query(const Layer& layer, const Invocation& invocation) {
  auto label = label_argument(invocation);
  if (!label) return invocation.reject(label.error());
  // A given label is searched among all web views, and an absent one means the calling web view.
  auto webview = *label ? layer->webviews().find(**label) : invocation.webview();
  // Its window holds the web view with its native side.
  auto window = webview ? layer->windows().find(webview->window_label()) : nullptr;
  // Going through the window yields the web view that holds the native side. A missing web view,
  // window or held view each gives "webview not found".
  auto held = window ? window->webview(webview->label()) : nullptr;
  if (!held) return invocation.reject("webview not found");
  answer_result(invocation,
                run_on_loop(layer->loop(), [held] { return question(held->native()); }));
}

constexpr FamilyCommand webview_commands[] = {
    {"get_all_webviews", get_all_webviews, worker},
    {"webview_position",
     webview_query<+[](platform::NativeWebView& v) { return position_json(v.position()); }>,
     worker},
    {"webview_size", webview_query<+[](platform::NativeWebView& v) { return size_json(v.size()); }>,
     worker},
};

// Each command runs as its own task on a worker.
CommandHandler family_handler(CommandTable<Layer> table, Layer layer) {
  // The spawner captures `layer` by value, so the layer lives as long as the handler. Each command
  // row runs inside layer->spawn.
  return table_command_handler(
      table, layer, [layer](std::function<void()> task) { layer->spawn(std::move(task)); });
}

}  // namespace

Json position_json(platform::PhysicalPoint point) {
  Json answer;
  answer["x"] = point.x;
  answer["y"] = point.y;
  return answer;
}

Json size_json(platform::PhysicalExtent size) {
  Json answer;
  answer["width"] = size.width;
  answer["height"] = size.height;
  return answer;
}

// Null when there is no monitor, and a null name when the monitor has none. With ordered_json, the
// keys keep this order: name, size, position, workArea, scaleFactor.
Json monitor_json(const std::optional<platform::MonitorInfo>& monitor) {
  if (!monitor) return Json(nullptr);
  Json answer;
  answer["name"] = monitor->name ? Json(*monitor->name) : Json(nullptr);
  answer["size"] = size_json(monitor->rect.size);
  answer["position"] = position_json(monitor->rect.position);
  Json work_area;
  work_area["position"] = position_json(monitor->work_area.position);
  work_area["size"] = size_json(monitor->work_area.size);
  answer["workArea"] = std::move(work_area);
  answer["scaleFactor"] = monitor->scale_factor;
  return answer;
}

// NaN gives 0. Other values are truncated toward zero and clamped: -3.7 gives -3, 3e9 gives
// 2147483647, and -infinity gives the int32 minimum. Both bounds are exact in a double, so the
// comparisons are exact.
std::int32_t screen_coordinate(double value) {
  if (std::isnan(value)) return 0;
  double truncated = std::trunc(value);
  if (truncated <= std::numeric_limits<std::int32_t>::min())
    return std::numeric_limits<std::int32_t>::min();
  if (truncated >= std::numeric_limits<std::int32_t>::max())
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(truncated);
}

// Both families are built by family_handler and differ only in their table.
CommandHandler make_window_command_handler(std::shared_ptr<WindowLayer> layer) {
  return family_handler(window_commands, std::move(layer));
}

CommandHandler make_webview_command_handler(std::shared_ptr<WindowLayer> layer) {
  return family_handler(webview_commands, std::move(layer));
}

// The words are taken from the same rows the handler dispatches on.
std::vector<std::string_view> window_command_words() {
  return command_words<Layer>(window_commands);
}

std::vector<std::string_view> webview_command_words() {
  return command_words<Layer>(webview_commands);
}

}  // namespace kavrin
