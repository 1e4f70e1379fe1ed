/*
 * Fakes the window platform for tests. FakeDesktop answers monitor queries from a list the test
 * fills in. FakeWindow keeps a state and a call log under one mutex, and each operation logs its
 * name and applies its change to the state. The platform records the options of each window it
 * creates and builds the window's starting state from them. ThreadEventLoop runs posted tasks in
 * order on its own thread, and drain() lets a test wait for them.
 */
#include "platform/fake/window_platform_fake.hpp"

#include <future>

namespace kavrin::platform {

std::optional<MonitorInfo> FakeDesktop::primary_monitor() {
  // An index past the end of the list, including any index on an empty list, gives no monitor.
  if (primary >= monitor_list.size()) return std::nullopt;
  return monitor_list[primary];
}

std::optional<MonitorInfo> FakeDesktop::monitor_from_point(std::int32_t x, std::int32_t y) {
  // When monitors overlap, the first one in list order that contains the point wins.
  for (const auto& monitor : monitor_list)
    if (monitor.rect.contains(x, y)) return monitor;
  return std::nullopt;
}

FakeWindowState FakeWindow::snapshot() const {
  std::lock_guard lock(mutex_);
  return state_;
}

std::vector<std::string> FakeWindow::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void FakeWindow::update(const std::function<void(FakeWindowState&)>& change) {
  std::lock_guard lock(mutex_);
  change(state_);
}

bool FakeWindow::destroyed() const {
  std::lock_guard lock(mutex_);
  return destroyed_;
}

// A null name reads the state without logging a call.
FakeWindowState FakeWindow::read(const char* call) {
  std::lock_guard lock(mutex_);
  if (call) calls_.emplace_back(call);
  return state_;
}

void FakeWindow::record(std::string call, const std::function<void(FakeWindowState&)>& change) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
  // The call is logged even when no change is given, as for start_dragging.
  if (change) change(state_);
}

void FakeWindow::minimize() {
  record("minimize", [](auto& s) { s.minimized = true; });
}
void FakeWindow::unminimize() {
  record("unminimize", [](auto& s) { s.minimized = false; });
}
void FakeWindow::maximize() {
  record("maximize", [](auto& s) { s.maximized = true; });
}
void FakeWindow::unmaximize() {
  record("unmaximize", [](auto& s) { s.maximized = false; });
}
void FakeWindow::set_focus() {
  record("set_focus", [](auto& s) { s.focused = true; });
}
void FakeWindow::start_dragging() { record("start_dragging"); }
void FakeWindow::hide() {
  record("hide", [](auto& s) { s.visible = false; });
}

void FakeWindow::request_close() {
  record("request_close");
  // Without a close handler the window is destroyed at once; with one, it is destroyed only when
  // the handler returns true.
  if (!close_handler_ || close_handler_()) destroy();
}

void FakeWindow::destroy() {
  {
    std::lock_guard lock(mutex_);
    // A second destroy is ignored, so the destroyed handler runs only once.
    if (destroyed_) return;
    destroyed_ = true;
    calls_.emplace_back("destroy");
  }
  // The handler runs after the lock is released, so it can call back into this window without
  // deadlocking.
  if (destroyed_handler_) destroyed_handler_();
}

Result<void> FakeWindow::popup_menu(const NativeMenu& menu, std::optional<PhysicalPoint> position,
                                    MenuActivated activated) {
  std::lock_guard lock(mutex_);
  // A refused menu is neither logged nor kept.
  if (refuse_menus_) return fail("the window refused the menu");
  calls_.emplace_back("popup_menu");
  popup_ = FakeMenuShown{menu, position, std::move(activated)};
  return {};
}

Result<void> FakeWindow::set_menu_bar(std::optional<NativeMenu> menu, MenuActivated activated) {
  std::lock_guard lock(mutex_);
  if (refuse_menus_) return fail("the window refused the menu");
  calls_.emplace_back("set_menu_bar");
  // An empty menu removes the bar, and its activation callback is dropped with it.
  if (menu)
    menu_bar_ = FakeMenuShown{std::move(*menu), std::nullopt, std::move(activated)};
  else
    menu_bar_.reset();
  return {};
}

std::optional<FakeMenuShown> FakeWindow::last_popup() const {
  std::lock_guard lock(mutex_);
  return popup_;
}

std::optional<FakeMenuShown> FakeWindow::menu_bar() const {
  std::lock_guard lock(mutex_);
  return menu_bar_;
}

void FakeWindow::refuse_menus(bool refuse) {
  std::lock_guard lock(mutex_);
  refuse_menus_ = refuse;
}

void FakeNativeWebView::evaluate_script(const std::string& script) {
  std::lock_guard lock(mutex_);
  scripts_.push_back(script);
}

std::vector<std::string> FakeNativeWebView::scripts() const {
  std::lock_guard lock(mutex_);
  return scripts_;
}

Result<std::shared_ptr<NativeWindow>> FakeWindowPlatform::create_window(
    const NativeWindowOptions& options) {
  window_options.push_back(options);
  // The options are recorded before the refusal check, so refused creations also show in
  // window_options.
  if (window_refusal) return fail(*window_refusal);
  FakeWindowState state;
  state.title = options.title;
  state.decorated = options.decorations;
  state.resizable = options.resizable;
  state.maximizable = options.maximizable;
  // The window is kept in windows as well as returned, so a test can reach it after creation.
  auto window = std::make_shared<FakeWindow>(state);
  windows.push_back(window);
  return std::shared_ptr<NativeWindow>(window);
}

Result<std::shared_ptr<NativeWebView>> FakeWindowPlatform::create_webview(
    NativeWindow&, NativeWebViewOptions options) {
  auto webview = std::make_shared<FakeNativeWebView>(std::move(options));
  webviews.push_back(webview);
  return std::shared_ptr<NativeWebView>(webview);
}

ThreadEventLoop::ThreadEventLoop() {
  thread_ = std::thread([this] {
    std::unique_lock lock(mutex_);
    for (;;) {
      // Waits until the loop is closed or a task is queued. Tasks already queued still run after
      // close, and the thread ends only when the loop is closed and the queue is empty.
      wake_.wait(lock, [this] { return closed_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      // The lock is released while a task runs, so the task can post more tasks without
      // deadlocking.
      lock.unlock();
      task();
      lock.lock();
    }
  });
}

ThreadEventLoop::~ThreadEventLoop() {
  // Closes before joining so that the thread leaves its wait once the queue is empty.
  close();
  thread_.join();
}

bool ThreadEventLoop::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  tasks_.push_back(std::move(task));
  wake_.notify_one();
  return true;
}

bool ThreadEventLoop::request_exit(int) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  // Only counts exit requests; nothing here stops the thread, which ends only through close().
  ++exit_requests_;
  return true;
}

// Returns 0 at once without calling either callback, because the loop's thread already exists.
int ThreadEventLoop::run(std::function<void()>, std::function<void(int)>) { return 0; }

void ThreadEventLoop::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  wake_.notify_one();
}

void ThreadEventLoop::drain() {
  // On the loop's own thread, waiting would deadlock, because the marker task could not run until
  // the current task returned.
  if (is_loop_thread()) return;
  std::promise<void> done;
  // The marker task runs after every task posted before it. If the loop is closed, nothing is
  // posted and drain returns at once.
  if (post([&] { done.set_value(); })) done.get_future().wait();
}

int ThreadEventLoop::exit_requests() const {
  std::lock_guard lock(mutex_);
  return exit_requests_;
}

}  // namespace kavrin::platform
