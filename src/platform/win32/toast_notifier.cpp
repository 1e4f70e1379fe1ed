// Toasts as balloon notifications of a notification-area icon. This build
// has no WinRT notification headers, so the document's title and body are
// shown through Shell_NotifyIconW. The icon and its hidden window live on a
// thread of their own, so that they outlast the caller's thread; each show
// waits there for the shell's answer. The process ends through _Exit, which
// runs no destructors, so the end of the process takes the icon away itself
// (`withdraw_notification_icon`): Windows would otherwise keep a dead icon
// until the pointer passes over it.
#include <windows.h>

#include <shellapi.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/notifier.hpp"
#include "platform/win32/toast_reader.hpp"
#include "platform/win32/wide_text.hpp"
#include "platform/win32/win32_backend.hpp"
#include "platform/win32/window_class.hpp"

namespace kavrin::platform {
namespace {

constexpr wchar_t notifier_class[] = L"KavrinNotifier";
constexpr UINT show_message = WM_APP + 1;
constexpr UINT withdraw_message = WM_APP + 2;
constexpr UINT icon_id = 1;

// Copies `text` into a fixed field, cut short without splitting a surrogate pair.
template <std::size_t N>
void copy_field(wchar_t (&field)[N], const std::wstring& text) {
  std::size_t length = std::min(text.size(), N - 1);
  if (length > 0 && length < text.size() && IS_HIGH_SURROGATE(text[length - 1])) --length;
  text.copy(field, length);
  field[length] = L'\0';
}

struct Balloon {
  std::wstring identity;
  win32::ToastTexts texts;
  std::promise<Result<void>> shown;
};

class BalloonNotifier final : public ToastNotifier {
 public:
  ~BalloonNotifier() override {
    if (thread_.joinable()) {
      PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
      thread_.join();
    }
  }

  // Takes the icon out of the notification area and refuses later shows.
  void withdraw() {
    HWND window = nullptr;
    {
      std::lock_guard lock(mutex_);
      withdrawn_ = true;
      if (!thread_.joinable()) return;
      window = window_;
    }
    // Bounded: an ending process must not hang on a shell that does not answer.
    if (window) SendMessageTimeoutW(window, withdraw_message, 0, 0, SMTO_ABORTIFHUNG, 5000, nullptr);
  }

  Result<void> show(std::string_view app_id, std::string_view document) override {
    auto texts = win32::read_toast_texts(document);
    if (!texts) return std::move(texts).take_error();
    HWND window = start();
    if (!window) return fail("the notification area is not available");
    auto balloon = std::make_unique<Balloon>(Balloon{win32::widen(app_id), std::move(*texts), {}});
    auto shown = balloon->shown.get_future();
    if (!PostMessageW(window, show_message, 0, reinterpret_cast<LPARAM>(balloon.get())))
      return fail(win32::system_error_text(GetLastError()));
    balloon.release();  // the window's thread owns it now
    return shown.get();
  }

 private:
  // The thread and its window, made on the first show.
  HWND start() {
    std::unique_lock lock(mutex_);
    if (withdrawn_) return nullptr;
    if (!thread_.joinable()) {
      thread_ = std::thread([this] { run(); });
      started_.wait(lock, [this] { return ready_; });
    }
    return window_;
  }

  void run() {
    static const bool registered =
        win32::register_helper_class(notifier_class, &BalloonNotifier::procedure);
    // A hidden top-level window: the shell sends its icon messages there.
    HWND window = registered ? CreateWindowExW(0, notifier_class, L"", 0, 0, 0, 0, 0, nullptr,
                                               nullptr, GetModuleHandleW(nullptr), nullptr)
                             : nullptr;
    if (window) SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    {
      std::lock_guard lock(mutex_);
      window_ = window;
      thread_id_ = GetCurrentThreadId();
      ready_ = true;
    }
    started_.notify_all();
    if (!window) return;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    // Shows that came in as the notifier went get their answer.
    while (PeekMessageW(&message, window, show_message, show_message, PM_REMOVE)) {
      std::unique_ptr<Balloon> balloon(reinterpret_cast<Balloon*>(message.lParam));
      balloon->shown.set_value(fail("the notifier has stopped"));
    }
    remove_icon(window);
    DestroyWindow(window);
  }

  // On the notifier's thread.
  void remove_icon(HWND window) {
    if (!icon_added_) return;
    NOTIFYICONDATAW icon = icon_data(window);
    Shell_NotifyIconW(NIM_DELETE, &icon);
    icon_added_ = false;
  }

  static NOTIFYICONDATAW icon_data(HWND window) {
    NOTIFYICONDATAW icon{};
    icon.cbSize = sizeof icon;
    icon.hWnd = window;
    icon.uID = icon_id;
    return icon;
  }

  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<BalloonNotifier*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == show_message && self) {
      std::unique_ptr<Balloon> balloon(reinterpret_cast<Balloon*>(lparam));
      balloon->shown.set_value(self->icon_withdrawn_ ? fail("the notifier has stopped")
                                                     : self->show_balloon(window, *balloon));
      return 0;
    }
    if (message == withdraw_message && self) {
      self->remove_icon(window);
      self->icon_withdrawn_ = true;
      return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  Result<void> show_balloon(HWND window, const Balloon& balloon) {
    NOTIFYICONDATAW icon = icon_data(window);
    icon.uFlags = NIF_ICON | NIF_TIP;
    // The program's own icon (its first icon resource), else the system's.
    icon.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    if (!icon.hIcon) icon.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    copy_field(icon.szTip, balloon.identity);
    if (!icon_added_) {
      if (!Shell_NotifyIconW(NIM_ADD, &icon))
        return fail("the notification area did not take the icon");
      icon_added_ = true;
      icon.uVersion = NOTIFYICON_VERSION_4;
      Shell_NotifyIconW(NIM_SETVERSION, &icon);
    }
    icon.uFlags = NIF_INFO | NIF_TIP;
    // A balloon needs a text: a toast with a title alone shows it as the text.
    const std::wstring title = win32::widen(balloon.texts.title),
                       body = win32::widen(balloon.texts.body);
    copy_field(icon.szInfoTitle, body.empty() ? std::wstring() : title);
    copy_field(icon.szInfo, body.empty() ? (title.empty() ? std::wstring(L" ") : title) : body);
    icon.dwInfoFlags = NIIF_INFO | (balloon.texts.silent ? NIIF_NOSOUND : 0);
    if (!Shell_NotifyIconW(NIM_MODIFY, &icon))
      return fail("the system did not take the notification");
    return {};
  }

  std::mutex mutex_;
  std::condition_variable started_;
  bool ready_ = false;
  std::thread thread_;
  DWORD thread_id_ = 0;
  HWND window_ = nullptr;
  bool withdrawn_ = false;
  bool icon_added_ = false;      // on the notifier's thread only
  bool icon_withdrawn_ = false;  // on the notifier's thread only
};

// One per process: one notification-area icon for all toasts.
const std::shared_ptr<BalloonNotifier>& process_notifier() {
  static const auto notifier = std::make_shared<BalloonNotifier>();
  return notifier;
}

}  // namespace

std::shared_ptr<ToastNotifier> make_toast_notifier() { return process_notifier(); }

namespace win32 {
void withdraw_notification_icon() { process_notifier()->withdraw(); }
}  // namespace win32

unsigned os_major_version() {
  // RtlGetVersion tells the true version, which GetVersionEx hides from
  // programs without a compatibility manifest entry.
  using RtlGetVersionFunction = LONG WINAPI(OSVERSIONINFOW*);
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  auto* get_version = ntdll ? reinterpret_cast<RtlGetVersionFunction*>(
                                  reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                            : nullptr;
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (!get_version || get_version(&version) != 0) return 10;
  return version.dwMajorVersion;
}

}  // namespace kavrin::platform
