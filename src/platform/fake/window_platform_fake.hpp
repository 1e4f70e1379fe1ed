// Test doubles of the native windows: a desktop with given monitors, windows
// that keep their state and record every call, web views that record the
// scripts they run, and an event loop on its own thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/event_loop.hpp"
#include "platform/window_platform.hpp"

namespace kavrin::platform {

class FakeDesktop final : public Desktop {
 public:
  std::vector<MonitorInfo> monitor_list;
  std::size_t primary = 0;
  CursorPoint cursor;

  std::vector<MonitorInfo> monitors() override { return monitor_list; }
  std::optional<MonitorInfo> primary_monitor() override;
  std::optional<MonitorInfo> monitor_from_point(std::int32_t x, std::int32_t y) override;
  CursorPoint cursor_position() override { return cursor; }
};

struct FakeWindowState {
  std::string title;
  double scale = 1;
  PhysicalPoint position;
  PhysicalExtent size;
  bool fullscreen = false, minimized = false, maximized = false, focused = false;
  bool decorated = true, resizable = true, maximizable = true, minimizable = true;
  bool closable = true, visible = true, enabled = true, always_on_top = false;
  Theme theme = Theme::light;
  std::optional<MonitorInfo> monitor;
};

// A menu that a fake window was asked to show, with the callback that picks
// one of its items.
struct FakeMenuShown {
  NativeMenu menu;
  std::optional<PhysicalPoint> position;  // none: at the pointer
  MenuActivated activated;
};

class FakeWindow : public NativeWindow {
 public:
  explicit FakeWindow(FakeWindowState state = {}) : state_(std::move(state)) {}

  // Touched by the loop's thread and by the test: guarded.
  FakeWindowState snapshot() const;
  std::vector<std::string> calls() const;
  void update(const std::function<void(FakeWindowState&)>& change);
  bool destroyed() const;

  double scale_factor() override { return read().scale; }
  PhysicalPoint inner_position() override { return read().position; }
  PhysicalPoint outer_position() override { return read().position; }
  PhysicalExtent inner_size() override { return read().size; }
  PhysicalExtent outer_size() override { return read().size; }
  bool is_fullscreen() override { return read().fullscreen; }
  bool is_minimized() override { return read().minimized; }
  bool is_maximized() override { return read("is_maximized").maximized; }
  bool is_focused() override { return read().focused; }
  bool is_decorated() override { return read().decorated; }
  bool is_resizable() override { return read("is_resizable").resizable; }
  bool is_maximizable() override { return read("is_maximizable").maximizable; }
  bool is_minimizable() override { return read().minimizable; }
  bool is_closable() override { return read().closable; }
  bool is_visible() override { return read().visible; }
  bool is_enabled() override { return read().enabled; }
  bool is_always_on_top() override { return read().always_on_top; }
  std::string title() override { return read().title; }
  Theme theme() override { return read().theme; }
  std::optional<MonitorInfo> current_monitor() override { return read().monitor; }

  void minimize() override;
  void unminimize() override;
  void maximize() override;
  void unmaximize() override;
  void set_focus() override;
  void start_dragging() override;
  void hide() override;
  void request_close() override;
  void destroy() override;
  Result<void> popup_menu(const NativeMenu& menu, std::optional<PhysicalPoint> position,
                          MenuActivated activated) override;
  Result<void> set_menu_bar(std::optional<NativeMenu> menu, MenuActivated activated) override;
  std::optional<FakeMenuShown> last_popup() const;
  std::optional<FakeMenuShown> menu_bar() const;
  // Whether `popup_menu` and `set_menu_bar` refuse.
  void refuse_menus(bool refuse);
  void on_close_requested(std::function<bool()> handler) override {
    close_handler_ = std::move(handler);
  }
  void on_destroyed(std::function<void()> handler) override {
    destroyed_handler_ = std::move(handler);
  }

 private:
  FakeWindowState read(const char* call = nullptr);
  void record(std::string call, const std::function<void(FakeWindowState&)>& change = {});

  mutable std::mutex mutex_;
  FakeWindowState state_;
  std::vector<std::string> calls_;
  bool destroyed_ = false;
  bool refuse_menus_ = false;
  std::optional<FakeMenuShown> popup_;
  std::optional<FakeMenuShown> menu_bar_;
  std::function<bool()> close_handler_;
  std::function<void()> destroyed_handler_;
};

class FakeNativeWebView final : public NativeWebView {
 public:
  explicit FakeNativeWebView(NativeWebViewOptions options) : options(std::move(options)) {}

  void evaluate_script(const std::string& script) override;
  std::string url() override { return options.url; }
  PhysicalPoint position() override { return {0, 0}; }
  PhysicalExtent size() override { return {1360, 860}; }
  std::vector<std::string> scripts() const;

  NativeWebViewOptions options;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> scripts_;
};

class FakeWindowPlatform : public WindowPlatform {
 public:
  bool display = true;
  bool runtime = true;
  std::optional<std::string> window_refusal;  // the error of every create_window
  FakeDesktop fake_desktop;
  std::vector<std::pair<std::string, std::string>> dialogs;  // title, text
  std::vector<NativeWindowOptions> window_options;
  std::vector<std::shared_ptr<FakeWindow>> windows;
  std::vector<std::shared_ptr<FakeNativeWebView>> webviews;

  bool initialize() override { return display; }
  bool webview_runtime_available() override { return runtime; }
  void show_error_dialog(const std::string& title, const std::string& text) override {
    dialogs.emplace_back(title, text);
  }
  Desktop& desktop() override { return fake_desktop; }
  Result<std::shared_ptr<NativeWindow>> create_window(const NativeWindowOptions& options) override;
  Result<std::shared_ptr<NativeWebView>> create_webview(NativeWindow& window,
                                                        NativeWebViewOptions options) override;
};

// A real event loop on its own thread, for tests of code that posts to the
// main thread; `close` ends it, after which posts are refused.
class ThreadEventLoop final : public EventLoop {
 public:
  ThreadEventLoop();
  ~ThreadEventLoop() override;

  bool post(std::function<void()> task) override;
  bool request_exit(int code) override;
  int run(std::function<void()> on_started, std::function<void(int)> on_exit_requested) override;
  bool is_loop_thread() const override { return std::this_thread::get_id() == thread_.get_id(); }

  // Runs the queued tasks, then stops taking new ones.
  void close();
  // Waits until every task posted so far has run.
  void drain();
  int exit_requests() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool closed_ = false;
  int exit_requests_ = 0;
  std::thread thread_;
};

}  // namespace kavrin::platform
