// The main thread's message loop. The queue's wake-up is a message to a
// message-only window; modal loops (dialogs, menus, a system move or resize)
// dispatch that message too, so tasks keep running inside them.
#include <windows.h>

#include <ole2.h>

#include <atomic>

#include "platform/queued_event_loop.hpp"
#include "platform/win32/window_class.hpp"

namespace kavrin::platform {
namespace {

constexpr wchar_t loop_class[] = L"KavrinMainLoop";
constexpr UINT wake_message = WM_APP + 1;

class Win32MainLoop final : public QueuedEventLoop {
 public:
  ~Win32MainLoop() override {
    if (HWND window = window_.exchange(nullptr)) DestroyWindow(window);
  }

  int run(std::function<void()> on_started, std::function<void(int)> on_exit_requested) override {
    // The window belongs to the thread that runs the loop: its messages are
    // dispatched only there.
    // A single-threaded apartment with OLE: WebView2 and the drop target
    // need it on the thread that owns the windows.
    const HRESULT ole = OleInitialize(nullptr);
    window_ = create_window();
    if (!window_) {
      if (SUCCEEDED(ole)) OleUninitialize();
      return end_running();
    }
    begin_running(std::move(on_started), std::move(on_exit_requested));
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    int code = end_running();
    if (HWND window = window_.exchange(nullptr)) DestroyWindow(window);
    if (SUCCEEDED(ole)) OleUninitialize();
    return code;
  }

 private:
  bool wake() override {
    HWND window = window_;
    return window && PostMessageW(window, wake_message, 0, 0) != FALSE;
  }

  void quit() override { PostQuitMessage(0); }

  HWND create_window() {
    static const bool registered =
        win32::register_helper_class(loop_class, &Win32MainLoop::procedure);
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

  std::atomic<HWND> window_{nullptr};
};

}  // namespace

std::unique_ptr<EventLoop> make_main_loop() { return std::make_unique<Win32MainLoop>(); }

}  // namespace kavrin::platform
