#include "main/commands/window_commands.hpp"

#include <cmath>
#include <limits>
#include <map>
#include <string_view>
#include <vector>

#include "main/app/bridge/command_table.hpp"
#include "main/app/worker_pool.hpp"

namespace kavrin {
namespace {

using Json = nlohmann::ordered_json;
using platform::Desktop;
using platform::NativeWindow;

using Query = Json (*)(NativeWindow&, Desktop&);
using Action = void (*)(NativeWindow&);

Json monitors_json(Desktop& desktop) {
  Json list = Json::array();
  for (const auto& monitor : desktop.monitors()) list.push_back(monitor_json(monitor));
  return list;
}

const std::map<std::string_view, Query, std::less<>>& window_queries() {
  static const std::map<std::string_view, Query, std::less<>> table = {
      {"scale_factor", [](NativeWindow& w, Desktop&) { return Json(w.scale_factor()); }},
      {"inner_position",
       [](NativeWindow& w, Desktop&) { return position_json(w.inner_position()); }},
      {"outer_position",
       [](NativeWindow& w, Desktop&) { return position_json(w.outer_position()); }},
      {"inner_size", [](NativeWindow& w, Desktop&) { return size_json(w.inner_size()); }},
      {"outer_size", [](NativeWindow& w, Desktop&) { return size_json(w.outer_size()); }},
      {"is_fullscreen", [](NativeWindow& w, Desktop&) { return Json(w.is_fullscreen()); }},
      {"is_minimized", [](NativeWindow& w, Desktop&) { return Json(w.is_minimized()); }},
      {"is_maximized", [](NativeWindow& w, Desktop&) { return Json(w.is_maximized()); }},
      {"is_focused", [](NativeWindow& w, Desktop&) { return Json(w.is_focused()); }},
      {"is_decorated", [](NativeWindow& w, Desktop&) { return Json(w.is_decorated()); }},
      {"is_resizable", [](NativeWindow& w, Desktop&) { return Json(w.is_resizable()); }},
      {"is_maximizable", [](NativeWindow& w, Desktop&) { return Json(w.is_maximizable()); }},
      {"is_minimizable", [](NativeWindow& w, Desktop&) { return Json(w.is_minimizable()); }},
      {"is_closable", [](NativeWindow& w, Desktop&) { return Json(w.is_closable()); }},
      {"is_visible", [](NativeWindow& w, Desktop&) { return Json(w.is_visible()); }},
      {"is_enabled", [](NativeWindow& w, Desktop&) { return Json(w.is_enabled()); }},
      {"is_always_on_top", [](NativeWindow& w, Desktop&) { return Json(w.is_always_on_top()); }},
      {"title", [](NativeWindow& w, Desktop&) { return Json(w.title()); }},
      {"theme",
       [](NativeWindow& w, Desktop&) {
         return Json(w.theme() == platform::Theme::dark ? "dark" : "light");
       }},
      {"current_monitor",
       [](NativeWindow& w, Desktop&) { return monitor_json(w.current_monitor()); }},
      {"primary_monitor",
       [](NativeWindow&, Desktop& d) { return monitor_json(d.primary_monitor()); }},
      {"available_monitors", [](NativeWindow&, Desktop& d) { return monitors_json(d); }},
      {"cursor_position",
       [](NativeWindow&, Desktop& d) {
         auto point = d.cursor_position();
         Json answer;
         answer["x"] = point.x;
         answer["y"] = point.y;
         return answer;
       }},
  };
  return table;
}

const std::map<std::string_view, Action, std::less<>>& window_actions() {
  static const std::map<std::string_view, Action, std::less<>> table = {
      {"close", [](NativeWindow& w) { w.request_close(); }},
      {"minimize", [](NativeWindow& w) { w.minimize(); }},
      {"unminimize", [](NativeWindow& w) { w.unminimize(); }},
      {"set_focus", [](NativeWindow& w) { w.set_focus(); }},
      {"start_dragging", [](NativeWindow& w) { w.start_dragging(); }},
  };
  return table;
}

constexpr std::string_view loop_closed = "runtime error: event loop closed";

// "label" absent, null or empty: the calling window.
Result<std::optional<std::string>> label_argument(const Invocation& invocation) {
  auto label = invocation.optional_arg<std::string>("label");
  if (!label) return std::move(label).take_error();
  if (*label && (*label)->empty()) return std::optional<std::string>();
  return std::move(label).value();
}

Result<std::shared_ptr<Window>> resolve_window(WindowLayer& layer, const Invocation& invocation,
                                               const std::optional<std::string>& label) {
  std::shared_ptr<Window> window;
  if (label) {
    window = layer.windows().find(*label);
  } else if (auto webview = invocation.webview()) {
    window = window_of_webview(layer.windows(), *webview);
  }
  if (!window) return fail("window not found");
  return window;
}

// Asks the loop a question about the window and waits for the answer.
template <class F>
auto ask(WindowLayer& layer, const std::shared_ptr<Window>& window, F question) {
  return run_on_loop(layer.loop(), [window, question]() { return question(window->native()); });
}

// Hands an action to the loop without waiting for its effect.
bool post_action(WindowLayer& layer, const std::shared_ptr<Window>& window, Action action) {
  return layer.loop().post([window, action] { action(window->native()); });
}

void toggle_maximize(WindowLayer& layer, const Invocation& invocation,
                     const std::shared_ptr<Window>& window) {
  auto maximized = ask(layer, window, [](NativeWindow& w) { return w.is_maximized(); });
  if (!maximized) return invocation.reject(maximized.error());
  Action action = *maximized ? Action([](NativeWindow& w) { w.unmaximize(); })
                             : Action([](NativeWindow& w) { w.maximize(); });
  if (!post_action(layer, window, action)) return invocation.reject(std::string(loop_closed));
  invocation.resolve(Json(nullptr));
}

// Each question is its own request: the window may change between them.
void internal_toggle_maximize(WindowLayer& layer, const Invocation& invocation,
                              const std::shared_ptr<Window>& window) {
  auto done = [&](bool posted = true) {
    if (!posted) return invocation.reject(std::string(loop_closed));
    invocation.resolve(Json(nullptr));
  };
  auto resizable = ask(layer, window, [](NativeWindow& w) { return w.is_resizable(); });
  if (!resizable) return invocation.reject(resizable.error());
  if (!*resizable) return done();
  auto maximized = ask(layer, window, [](NativeWindow& w) { return w.is_maximized(); });
  if (!maximized) return invocation.reject(maximized.error());
  if (*maximized) return done(post_action(layer, window, [](NativeWindow& w) { w.unmaximize(); }));
  auto maximizable = ask(layer, window, [](NativeWindow& w) { return w.is_maximizable(); });
  if (!maximizable) return invocation.reject(maximizable.error());
  if (!*maximizable) return done();
  done(post_action(layer, window, [](NativeWindow& w) { w.maximize(); }));
}

void run_window_command(WindowLayer& layer, std::string command, const Invocation& invocation) {
  if (command == "get_all_windows") {
    Json labels = Json::array();
    for (const auto& label : layer.windows().labels()) labels.push_back(label);
    return invocation.resolve(labels);
  }
  auto label = label_argument(invocation);
  if (!label) return invocation.reject(label.error());

  std::optional<std::pair<double, double>> point;
  if (command == "monitor_from_point") {
    auto x = invocation.arg<double>("x");
    if (!x) return invocation.reject(x.error());
    auto y = invocation.arg<double>("y");
    if (!y) return invocation.reject(y.error());
    point.emplace(*x, *y);
  }
  auto window = resolve_window(layer, invocation, *label);
  if (!window) return invocation.reject(window.error());

  if (point) {
    auto x = screen_coordinate(point->first), y = screen_coordinate(point->second);
    auto answer = run_on_loop(layer.loop(), [&layer, x, y] {
      return monitor_json(layer.desktop().monitor_from_point(x, y));
    });
    if (!answer) return invocation.reject(answer.error());
    return invocation.resolve(*answer);
  }
  if (auto query = window_queries().find(command); query != window_queries().end()) {
    Query run = query->second;
    auto answer =
        ask(layer, *window, [&layer, run](NativeWindow& w) { return run(w, layer.desktop()); });
    if (!answer) return invocation.reject(answer.error());
    return invocation.resolve(*answer);
  }
  if (auto action = window_actions().find(command); action != window_actions().end()) {
    if (!post_action(layer, *window, action->second))
      return invocation.reject(std::string(loop_closed));
    return invocation.resolve(Json(nullptr));
  }
  if (command == "toggle_maximize") return toggle_maximize(layer, invocation, *window);
  internal_toggle_maximize(layer, invocation, *window);
}

using FamilyCommand = Command<std::shared_ptr<WindowLayer>>;

void window_command(const std::shared_ptr<WindowLayer>& layer, const Invocation& invocation) {
  run_window_command(*layer, invocation.command(), invocation);
}

// Every query and action, and the commands of their own.
const std::vector<FamilyCommand>& window_commands() {
  static const std::vector<FamilyCommand> table = [] {
    std::vector<FamilyCommand> commands;
    auto add = [&](std::string_view word) {
      commands.push_back({word, window_command, CommandThread::worker});
    };
    for (const auto& entry : window_queries()) add(entry.first);
    for (const auto& entry : window_actions()) add(entry.first);
    for (std::string_view word :
         {"get_all_windows", "monitor_from_point", "toggle_maximize", "internal_toggle_maximize"})
      add(word);
    return commands;
  }();
  return table;
}

void run_webview_command(WindowLayer& layer, std::string command, const Invocation& invocation) {
  if (command == "get_all_webviews") {
    Json entries = Json::array();
    for (const auto& webview : layer.webviews().all()) {
      Json entry;
      entry["windowLabel"] = webview->window_label();
      entry["label"] = webview->label();
      entries.push_back(std::move(entry));
    }
    return invocation.resolve(entries);
  }
  auto label = label_argument(invocation);
  if (!label) return invocation.reject(label.error());
  auto webview = *label ? find_webview_by_label(layer.webviews(), **label) : invocation.webview();
  // Its window holds the web view with its native side.
  auto window = webview ? window_of_webview(layer.windows(), *webview) : nullptr;
  auto held = window ? window->webview(webview->label()) : nullptr;
  if (!held) return invocation.reject("webview not found");
  bool position = command == "webview_position";
  auto answer = run_on_loop(layer.loop(), [held, position] {
    return position ? position_json(held->native().position()) : size_json(held->native().size());
  });
  if (!answer) return invocation.reject(answer.error());
  invocation.resolve(*answer);
}

void webview_command(const std::shared_ptr<WindowLayer>& layer, const Invocation& invocation) {
  run_webview_command(*layer, invocation.command(), invocation);
}

constexpr FamilyCommand webview_commands[] = {
    {"get_all_webviews", webview_command, CommandThread::worker},
    {"webview_position", webview_command, CommandThread::worker},
    {"webview_size", webview_command, CommandThread::worker},
};

// Each command runs as its own task on a worker.
CommandHandler family_handler(CommandTable<std::shared_ptr<WindowLayer>> table,
                              std::shared_ptr<WindowLayer> layer) {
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

std::int32_t screen_coordinate(double value) {
  if (std::isnan(value)) return 0;
  double truncated = std::trunc(value);
  if (truncated <= std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  if (truncated >= std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(truncated);
}

CommandHandler make_window_command_handler(std::shared_ptr<WindowLayer> layer) {
  return family_handler(window_commands(), std::move(layer));
}

CommandHandler make_webview_command_handler(std::shared_ptr<WindowLayer> layer) {
  return family_handler(webview_commands, std::move(layer));
}

}  // namespace kavrin
