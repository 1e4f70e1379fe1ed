// The single-instance objects as Windows has them: a named mutex owned from
// creation, a hidden top-level window found by class name and title, and
// WM_COPYDATA sent with SendMessageW, which waits for the receiver.
#include "platform/single_instance.hpp"

#include <windows.h>

#include "platform/win32/wide_text.hpp"

namespace kavrin::platform {
namespace {

using win32::widen;

// WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT:
// never activated, not in the task bar, invisible to the pointer.
constexpr DWORD kHandOverExStyle = 0x080800A0;
// WS_POPUP | WS_VISIBLE, set after creation. A layered window with no layer
// attributes shows nothing, and a top-level window (not a message-only one) is
// what FindWindowW in a later process finds.
constexpr LONG_PTR kHandOverStyle = 0x90000000;

class Win32NamedMutex final : public NamedMutex {
 public:
  explicit Win32NamedMutex(HANDLE handle) : handle_(handle) {}
  Win32NamedMutex(const Win32NamedMutex&) = delete;
  Win32NamedMutex& operator=(const Win32NamedMutex&) = delete;
  // Releasing a mutex this process does not own fails harmlessly.
  ~Win32NamedMutex() override {
    ReleaseMutex(handle_);
    CloseHandle(handle_);
  }

 private:
  HANDLE handle_;
};

class Win32ForeignWindow final : public ForeignWindow {
 public:
  explicit Win32ForeignWindow(HWND window) : window_(window) {}

  std::uint32_t owner_process_id() override {
    DWORD process_id = 0;
    GetWindowThreadProcessId(window_, &process_id);
    return process_id;
  }

  bool send_copy_data(std::uintptr_t dw_data, std::span<const std::uint8_t> data) override {
    COPYDATASTRUCT copy{};
    copy.dwData = dw_data;
    copy.cbData = static_cast<DWORD>(data.size());
    copy.lpData = const_cast<std::uint8_t*>(data.data());
    return SendMessageW(window_, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy)) != 0;
  }

 private:
  HWND window_;
};

// What the window keeps from creation to destruction.
struct CreationRecord {
  CopyDataProcedure procedure;
};

LRESULT CALLBACK hand_over_window_proc(HWND window, UINT message, WPARAM w_param, LPARAM l_param) {
  switch (message) {
    case WM_CREATE: {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(l_param);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      return 0;
    }
    case WM_DESTROY:
      // The record belongs to the window object, which frees it after this.
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      return 0;
    case WM_COPYDATA: {
      auto* record = reinterpret_cast<CreationRecord*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(l_param);
      if (!record || !copy) return TRUE;
      std::span<const std::uint8_t> data;
      if (copy->lpData && copy->cbData > 0) {
        data = std::span(static_cast<const std::uint8_t*>(copy->lpData), copy->cbData);
      }
      return static_cast<LRESULT>(record->procedure(copy->dwData, data));
    }
    default:
      return DefWindowProcW(window, message, w_param, l_param);
  }
}

class Win32HandOverWindow final : public HandOverWindow {
 public:
  Win32HandOverWindow(HWND window, std::unique_ptr<CreationRecord> record)
      : window_(window), record_(std::move(record)) {}
  Win32HandOverWindow(const Win32HandOverWindow&) = delete;
  Win32HandOverWindow& operator=(const Win32HandOverWindow&) = delete;
  ~Win32HandOverWindow() override { DestroyWindow(window_); }

 private:
  HWND window_;
  std::unique_ptr<CreationRecord> record_;
};

class Win32SingleInstance final : public SingleInstancePlatform {
 public:
  MutexCreation create_mutex(std::string_view name) override {
    HANDLE handle = CreateMutexW(nullptr, TRUE, widen(name).c_str());
    // Read at once: the next call may change it.
    DWORD error = GetLastError();
    if (!handle) return {};
    return {std::make_unique<Win32NamedMutex>(handle), error == ERROR_ALREADY_EXISTS};
  }

  std::unique_ptr<ForeignWindow> find_window(std::string_view class_name,
                                             std::string_view title) override {
    HWND window = FindWindowW(widen(class_name).c_str(), widen(title).c_str());
    if (!window) return nullptr;
    return std::make_unique<Win32ForeignWindow>(window);
  }

  void allow_set_foreground_window(std::uint32_t process_id) override {
    (void)AllowSetForegroundWindow(process_id);
  }

  std::unique_ptr<HandOverWindow> create_window(std::string_view class_name, std::string_view title,
                                                CopyDataProcedure procedure) override {
    const std::wstring wide_class = widen(class_name);
    const std::wstring wide_title = widen(title);
    HINSTANCE module = GetModuleHandleW(nullptr);

    static_assert(sizeof(WNDCLASSEXW) == 80);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(WNDCLASSEXW);
    window_class.lpfnWndProc = hand_over_window_proc;
    window_class.hInstance = module;
    window_class.lpszClassName = wide_class.c_str();
    (void)RegisterClassExW(&window_class);

    auto record = std::make_unique<CreationRecord>(CreationRecord{std::move(procedure)});
    HWND window = CreateWindowExW(kHandOverExStyle, wide_class.c_str(), wide_title.c_str(), 0, 0, 0,
                                  0, 0, nullptr, nullptr, module, record.get());
    if (!window) return nullptr;
    SetWindowLongPtrW(window, GWL_STYLE, kHandOverStyle);
    return std::make_unique<Win32HandOverWindow>(window, std::move(record));
  }
};

}  // namespace

std::unique_ptr<SingleInstancePlatform> make_single_instance_platform() {
  return std::make_unique<Win32SingleInstance>();
}

}  // namespace kavrin::platform
