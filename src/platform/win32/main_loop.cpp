// The main thread's message loop. Posted tasks wait in a queue of our own
// under our own lock; one wake-up message to a message-only window runs the
// tasks queued by then, in order. Modal loops (dialogs, menus, a system move
// or resize) dispatch that message too, so tasks keep running inside them.
#include <windows.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/event_loop.hpp"

namespace kavrin::platform {
namespace {

constexpr wchar_t loop_class[] = L"KavrinMainLoop";
constexpr UINT wake_message = WM_APP + 1;

class Win32MainLoop final : public EventLoop {
 public:
  ~Win32MainLoop() override {
    HWND window = nullptr;
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      window = std::exchange(window_, nullptr);
    }
    if (window) DestroyWindow(window);
  }

  bool post(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    // Always queued, never run inline, even when posted from the loop's thread.
    tasks_.push_back(std::move(task));
    wake();
    return true;
  }

  bool request_exit(int code) override {
    return post([this, code] {
      if (exit_requested_) return;
      exit_requested_ = true;
      exit_code_ = code;
      if (on_exit_requested_) on_exit_requested_(code);
      PostQuitMessage(0);
    });
  }

  int run(std::function<void()> on_started, std::function<void(int)> on_exit_requested) override {
    loop_thread_ = std::this_thread::get_id();
    on_exit_requested_ = std::move(on_exit_requested);
    // The window belongs to the thread that runs the loop: its messages are
    // dispatched only there.
    HWND window = create_window();
    {
      std::lock_guard lock(mutex_);
      window_ = window;
      if (!window_) closed_ = true;
    }
    if (!window) return exit_code_;
    post(std::move(on_started));
    {
      std::lock_guard lock(mutex_);
      wake();  // for the tasks posted before the window existed
    }
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    // Tasks posted from now on are refused; the process is about to end.
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      tasks_.clear();
      window = std::exchange(window_, nullptr);
    }
    if (window) DestroyWindow(window);
    return exit_code_;
  }

  bool is_loop_thread() const override { return std::this_thread::get_id() == loop_thread_; }

 private:
  // Under the lock. One wake-up at a time is in the window's queue.
  void wake() {
    if (!window_ || waking_ || tasks_.empty()) return;
    waking_ = PostMessageW(window_, wake_message, 0, 0) != FALSE;
  }

  HWND create_window() {
    static const ATOM registered = [] {
      WNDCLASSEXW type{};
      type.cbSize = sizeof type;
      type.lpfnWndProc = &Win32MainLoop::procedure;
      type.hInstance = GetModuleHandleW(nullptr);
      type.lpszClassName = loop_class;
      return RegisterClassExW(&type);
    }();
    if (!registered) return nullptr;
    HWND window = CreateWindowExW(0, loop_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (window) SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return window;
  }

  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != wake_message) return DefWindowProcW(window, message, wparam, lparam);
    auto* self = reinterpret_cast<Win32MainLoop*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self) self->run_queued();
    return 0;
  }

  // As many tasks as were queued when the wake-up arrived; later ones wait for
  // the next wake-up, so the window's other messages get their turn in
  // between. Taken one at a time from the shared queue: a task that opens a
  // modal loop (a dialog) lets the next ones run inside it, still in order.
  void run_queued() {
    std::size_t count = 0;
    {
      std::lock_guard lock(mutex_);
      waking_ = false;
      count = tasks_.size();
    }
    for (; count > 0 && !exit_requested_; --count) {
      std::function<void()> task;
      {
        std::lock_guard lock(mutex_);
        if (tasks_.empty()) break;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
    // Once the exit is taken the loop ends: what is left is dropped.
    if (exit_requested_) return;
    std::lock_guard lock(mutex_);
    wake();
  }

  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  HWND window_ = nullptr;
  bool waking_ = false;
  bool closed_ = false;
  bool exit_requested_ = false;
  int exit_code_ = 0;
  std::function<void(int)> on_exit_requested_;
  std::atomic<std::thread::id> loop_thread_{};
};

}  // namespace

std::unique_ptr<EventLoop> make_main_loop() { return std::make_unique<Win32MainLoop>(); }

}  // namespace kavrin::platform
