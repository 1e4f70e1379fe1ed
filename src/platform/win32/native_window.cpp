// The top-level window. A window without a native frame keeps WS_CAPTION and
// WS_THICKFRAME, so that the system still snaps, animates and sizes it, and
// removes the frame in WM_NCCALCSIZE: with the shadow only the caption and
// the top frame go (the side and bottom frames stay as the system's invisible
// sizing borders, and the frame extended one pixel into the client area keeps
// the shadow); without it the whole window is client area.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/win32/resize_border.hpp"
#include "platform/win32/wide_text.hpp"
#include "platform/win32/win32_backend.hpp"
#include "platform/win32/window_icon.hpp"
#include "platform/win32/window_menu.hpp"

namespace kavrin::platform::win32 {
namespace {

constexpr wchar_t window_class[] = L"KavrinWindow";
constexpr UINT popup_message = WM_APP + 2;

double scale_of(UINT dpi) { return dpi / static_cast<double>(USER_DEFAULT_SCREEN_DPI); }

LONG physical_length(double logical, double scale) {
  return static_cast<LONG>(std::clamp(std::round(logical * scale), 0.0, 32767.0));
}

// DwmExtendFrameIntoClientArea, loaded at run time (dwmapi is not linked).
void extend_frame(HWND window, int top) {
  struct Margins {
    int left, right, top, bottom;
  };
  using ExtendFunction = HRESULT WINAPI(HWND, const Margins*);
  static auto* extend =
      system_function<ExtendFunction>(L"dwmapi.dll", "DwmExtendFrameIntoClientArea");
  const Margins margins{0, 0, top, 0};
  if (extend) extend(window, &margins);
}

// Whether apps use the light theme (the user's personalisation setting).
Theme system_theme() {
  DWORD light = 1, size = sizeof light;
  if (RegGetValueW(HKEY_CURRENT_USER,
                   L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                   L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size) != ERROR_SUCCESS)
    return Theme::light;
  return light ? Theme::light : Theme::dark;
}

class Win32NativeWindow final : public NativeWindow {
 public:
  explicit Win32NativeWindow(const NativeWindowOptions& options)
      : theme_(options.theme),
        visible_(options.visible),
        focus_(options.focus),
        maximized_(options.maximized),
        fullscreen_(options.fullscreen),
        decorated_(options.decorations),
        shadow_(options.shadow),
        resizable_(options.resizable),
        closable_(options.closable),
        options_(options) {
    const NativeWindowOptions& s = options;
    DWORD style = WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    // Frameless windows size through the system's loop, which needs the frame style.
    if (s.resizable || !s.decorations) style |= WS_THICKFRAME;
    if (s.minimizable) style |= WS_MINIMIZEBOX;
    if (s.maximizable) style |= WS_MAXIMIZEBOX;
    DWORD extended = 0;
    if (s.always_on_top) extended |= WS_EX_TOPMOST;
    if (s.skip_taskbar) extended |= WS_EX_TOOLWINDOW;
    if (!s.focusable) extended |= WS_EX_NOACTIVATE;

    // The size is set once the frame is known; the place's monitor gives the scale.
    POINT place{CW_USEDEFAULT, CW_USEDEFAULT};
    if (options.position) {
      HMONITOR monitor = MonitorFromPoint(POINT{static_cast<LONG>(options.position->first),
                                                static_cast<LONG>(options.position->second)},
                                          MONITOR_DEFAULTTOPRIMARY);
      const double scale = scale_of(monitor_dpi(monitor));
      place = {static_cast<LONG>(std::lround(options.position->first * scale)),
               static_cast<LONG>(std::lround(options.position->second * scale))};
    }
    window_ = CreateWindowExW(extended, window_class, widen(s.title).c_str(), style, place.x,
                              place.y, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window_) return;
    if (!s.closable)
      EnableMenuItem(GetSystemMenu(window_, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    if (!decorated_ && shadow_) extend_frame(window_, 1);
    // WM_NCCALCSIZE runs again with the frameless rule in place.
    SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    const double scale = scale_factor();
    set_client_size(physical_length(s.width, scale), physical_length(s.height, scale),
                    options.position.has_value());
    if (s.always_on_bottom)
      SetWindowPos(window_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (!decorated_) border_ = create_resize_border(window_, shadow_, resizable_);
    icon_ = make_window_icon(options.icon);
    if (icon_) {
      SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_.get()));
      SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_.get()));
    }
  }

  ~Win32NativeWindow() override {
    if (window_) {
      close_content();
      // Gone with the object: no handler of ours runs any more.
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      DestroyWindow(std::exchange(window_, nullptr));
    }
  }

  HWND handle() const { return window_; }
  HWND border() const { return border_; }
  void set_content(WindowContent* content) { content_ = content; }
  bool created() const { return window_ != nullptr; }

  void show() {
    if (!window_ || !visible_) return;
    if (fullscreen_) enter_fullscreen();
    ShowWindow(window_, maximized_ ? SW_SHOWMAXIMIZED : focus_ ? SW_SHOW : SW_SHOWNOACTIVATE);
    if (focus_) SetForegroundWindow(window_);
  }

  double scale_factor() override {
    return scale_of(window_ ? window_dpi(window_) : USER_DEFAULT_SCREEN_DPI);
  }

  PhysicalPoint inner_position() override {
    POINT origin{0, 0};
    if (window_) ClientToScreen(window_, &origin);
    return {origin.x, origin.y};
  }
  PhysicalPoint outer_position() override {
    RECT frame = window_rect();
    return {frame.left, frame.top};
  }
  PhysicalExtent inner_size() override {
    RECT area{};
    if (window_) GetClientRect(window_, &area);
    return extent(area);
  }
  PhysicalExtent outer_size() override { return extent(window_rect()); }
  bool is_fullscreen() override { return window_ && fullscreen_; }
  bool is_minimized() override { return window_ && IsIconic(window_); }
  bool is_maximized() override { return window_ && IsZoomed(window_); }
  bool is_focused() override { return window_ && GetForegroundWindow() == window_; }
  bool is_decorated() override { return window_ && decorated_; }
  bool is_resizable() override { return window_ && resizable_; }
  bool is_maximizable() override { return has_style(WS_MAXIMIZEBOX); }
  bool is_minimizable() override { return has_style(WS_MINIMIZEBOX); }
  bool is_closable() override { return window_ && closable_; }
  bool is_visible() override { return window_ && IsWindowVisible(window_); }
  bool is_enabled() override { return window_ && IsWindowEnabled(window_); }
  bool is_always_on_top() override {
    return window_ && (GetWindowLongPtrW(window_, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  }
  std::string title() override {
    if (!window_) return {};
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window_)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window_, text.data(), static_cast<int>(text.size()))));
    return narrow(text);
  }
  Theme theme() override { return theme_ ? *theme_ : system_theme(); }
  std::optional<MonitorInfo> current_monitor() override {
    if (!window_) return std::nullopt;
    HMONITOR monitor = MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST);
    if (!monitor) return std::nullopt;
    return monitor_info(monitor);
  }

  void minimize() override {
    if (window_) ShowWindow(window_, SW_MINIMIZE);
  }
  void unminimize() override {
    if (window_ && IsIconic(window_)) ShowWindow(window_, SW_RESTORE);
  }
  void maximize() override {
    if (window_) ShowWindow(window_, SW_MAXIMIZE);
  }
  void unmaximize() override {
    if (window_ && IsZoomed(window_)) ShowWindow(window_, SW_RESTORE);
  }
  void set_focus() override {
    if (!window_) return;
    const bool had_focus = GetFocus() == window_;
    SetForegroundWindow(window_);
    SetFocus(window_);
    // WM_SETFOCUS hands the focus on to the content; a window that had it
    // already gets no WM_SETFOCUS, so the content is told here.
    if (had_focus && content_) content_->window_focused();
  }
  void start_dragging() override {
    if (!window_) return;
    // The system's move loop, as a press on a caption starts it; posted, so
    // the command returns at once and the loop runs from the message pump.
    // SC_MOVE with HTCAPTION rather than WM_NCLBUTTONDOWN: the press went to
    // the browser's window, in another process, so this thread never saw the
    // button go down and a caption press would find no drag to start.
    // The button's state is read from the system, not this thread's: once
    // it is up, a move begun now would follow the pointer until a click.
    const int button = GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
    if (!(GetAsyncKeyState(button) & 0x8000)) return;
    POINT pointer{};
    GetCursorPos(&pointer);
    ReleaseCapture();
    PostMessageW(window_, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, MAKELPARAM(pointer.x, pointer.y));
  }
  void hide() override {
    if (window_) ShowWindow(window_, SW_HIDE);
  }
  void request_close() override {
    if (window_) PostMessageW(window_, WM_CLOSE, 0, 0);
  }
  void destroy() override {
    if (!window_) return;
    close_content();
    DestroyWindow(window_);
  }

  Result<void> popup_menu(const NativeMenu& menu, std::optional<PhysicalPoint> position,
                          MenuActivated activated) override {
    if (!window_ || !IsWindowVisible(window_)) return fail("the window is not shown");
    BuiltMenu built(menu, false);
    if (!built.handle()) return fail(system_error_text(GetLastError()));
    POINT at{};
    if (position) {
      at = {position->x, position->y};
      ClientToScreen(window_, &at);
    } else {
      GetCursorPos(&at);
    }
    popup_ = {std::move(built), at, std::move(activated)};
    // TrackPopupMenu runs its own loop until the menu closes; it starts from
    // the message pump so that the call returns once the menu is shown.
    PostMessageW(window_, popup_message, 0, 0);
    return {};
  }

  Result<void> set_menu_bar(std::optional<NativeMenu> menu, MenuActivated activated) override {
    if (!window_) return fail("the window has gone");
    // The menu bar lies in the native frame, which a frameless window does not draw.
    if (!decorated_ && menu) return fail("a window without a native frame has no menu bar");
    BuiltMenu built;
    if (menu) {
      built = BuiltMenu(*menu, true);
      if (!built.handle()) return fail(system_error_text(GetLastError()));
    }
    // No menu: the bar goes.
    if (!SetMenu(window_, built.handle())) return fail(system_error_text(GetLastError()));
    // The previous bar is off the window now and goes with its object.
    menu_bar_ = std::move(built);
    menu_bar_activated_ = menu ? std::move(activated) : nullptr;
    DrawMenuBar(window_);
    return {};
  }

  void on_close_requested(std::function<bool()> handler) override {
    close_handler_ = std::move(handler);
  }
  void on_destroyed(std::function<void()> handler) override {
    destroyed_handler_ = std::move(handler);
  }

  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      auto* self =
          static_cast<Win32NativeWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Win32NativeWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return DefWindowProcW(window, message, wparam, lparam);
    return self->handle_message(window, message, wparam, lparam);
  }

 private:
  LRESULT handle_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
      case WM_NCCALCSIZE:
        if (!decorated_ && wparam)
          return frameless_client_area(window, reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam));
        break;
      case WM_NCACTIVATE:
        // No frame to repaint: keeps the system from drawing one for a moment.
        if (!decorated_) return DefWindowProcW(window, message, wparam, -1);
        break;
      case WM_NCHITTEST: {
        LRESULT hit = DefWindowProcW(window, message, wparam, lparam);
        // A fixed-size frameless window keeps the sizing style but does not size.
        if (!resizable_ && hit >= HTLEFT && hit <= HTBOTTOMRIGHT) return HTBORDER;
        return hit;
      }
      case WM_GETMINMAXINFO:
        limit_size(reinterpret_cast<MINMAXINFO*>(lparam));
        return 0;
      case WM_SIZE:
        if (border_) place_resize_border(border_);
        if (content_) content_->window_resized();
        break;
      case WM_MOVE:
      case WM_MOVING:
        if (content_) content_->window_moved();
        break;
      case WM_SETFOCUS:
        // The keyboard focus belongs in the page.
        if (content_) content_->window_focused();
        break;
      case WM_DPICHANGED: {
        const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        // The physical size may stay the same while the scale changes.
        if (border_) place_resize_border(border_);
        if (content_) content_->window_resized();
        return 0;
      }
      case WM_COMMAND:
        if (HIWORD(wparam) == 0 && menu_bar_activated_) {
          if (auto token = menu_bar_.token(LOWORD(wparam))) menu_bar_activated_(*token);
          return 0;
        }
        break;
      case popup_message:
        show_popup();
        return 0;
      case WM_CLOSE: {
        // A copy: the handler may destroy the window, and this object with it.
        auto handler = close_handler_;
        if (!handler || handler()) {
          close_content();
          DestroyWindow(window);
        }
        return 0;
      }
      case WM_DESTROY:
        // Destroyed from outside our own paths (the system, a parent).
        close_content();
        break;
      case WM_NCDESTROY: {
        window_ = nullptr;
        border_ = nullptr;
        menu_bar_.release();  // the menu goes with the window; its icons with the object
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        if (auto handler = std::move(destroyed_handler_)) handler();
        return DefWindowProcW(window, message, wparam, lparam);
      }
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  // The content lets go of the window before it goes, once.
  void close_content() {
    if (WindowContent* content = std::exchange(content_, nullptr)) content->window_closing();
  }

  LRESULT frameless_client_area(HWND window, NCCALCSIZE_PARAMS* sizes) {
    RECT& rect = sizes->rgrc[0];
    const RECT proposed = rect;
    const int frame = resize_border_thickness(window_dpi(window));
    if (shadow_) {
      DefWindowProcW(window, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(sizes));
      rect.top = proposed.top;
    }
    // A maximised window reaches past its monitor by the frame; its content
    // must not.
    if (IsZoomed(window)) {
      if (!shadow_)
        rect = {proposed.left + frame, proposed.top, proposed.right - frame,
                proposed.bottom - frame};
      rect.top = proposed.top + frame;
    }
    return 0;
  }

  void limit_size(MINMAXINFO* limits) const {
    const double scale = window_ ? scale_of(window_dpi(window_)) : 1;
    const SIZE frame = frame_extra();
    if (options_.min_width || options_.min_height) {
      limits->ptMinTrackSize.x = physical_length(options_.min_width.value_or(0), scale) + frame.cx;
      limits->ptMinTrackSize.y = physical_length(options_.min_height.value_or(0), scale) + frame.cy;
    }
    if (options_.max_width)
      limits->ptMaxTrackSize.x = physical_length(*options_.max_width, scale) + frame.cx;
    if (options_.max_height)
      limits->ptMaxTrackSize.y = physical_length(*options_.max_height, scale) + frame.cy;
  }

  // What the frame adds to the client area, as the window stands now.
  SIZE frame_extra() const {
    if (!window_) return {};
    RECT outer{}, inner{};
    GetWindowRect(window_, &outer);
    GetClientRect(window_, &inner);
    return {(outer.right - outer.left) - inner.right, (outer.bottom - outer.top) - inner.bottom};
  }

  // The client area gets the size; without a position the window is placed
  // where the system puts new windows.
  void set_client_size(LONG width, LONG height, bool keep_client_origin) {
    const SIZE frame = frame_extra();
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    RECT outer = window_rect();
    POINT origin{0, 0};
    ClientToScreen(window_, &origin);
    // The computed position is that of the content: the invisible frame of a
    // shadowed window lies outside it.
    LONG x = outer.left, y = outer.top;
    if (keep_client_origin) {
      x -= origin.x - outer.left;
      y -= origin.y - outer.top;
    } else {
      flags |= SWP_NOMOVE;
    }
    SetWindowPos(window_, nullptr, x, y, width + frame.cx, height + frame.cy, flags);
  }

  void enter_fullscreen() {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor)) return;
    SetWindowLongPtrW(
        window_, GWL_STYLE,
        (GetWindowLongPtrW(window_, GWL_STYLE) & ~(WS_CAPTION | WS_THICKFRAME)) | WS_POPUP);
    const RECT& r = monitor.rcMonitor;
    SetWindowPos(window_, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_FRAMECHANGED | SWP_NOACTIVATE);
  }

  void show_popup() {
    Popup popup = std::move(popup_);
    popup_ = {};
    if (!window_ || !popup.menu.handle()) return;
    // The menu closes on a click elsewhere only when its window is in front.
    SetForegroundWindow(window_);
    const UINT id =
        static_cast<UINT>(TrackPopupMenuEx(popup.menu.handle(), TPM_RETURNCMD | TPM_RIGHTBUTTON,
                                           popup.at.x, popup.at.y, window_, nullptr));
    if (auto token = popup.menu.token(id); token && popup.activated) popup.activated(*token);
  }

  RECT window_rect() const {
    RECT frame{};
    if (window_) GetWindowRect(window_, &frame);
    return frame;
  }
  static PhysicalExtent extent(const RECT& r) {
    return {static_cast<std::uint32_t>(std::max<LONG>(0, r.right - r.left)),
            static_cast<std::uint32_t>(std::max<LONG>(0, r.bottom - r.top))};
  }
  bool has_style(LONG_PTR style) const {
    return window_ && (GetWindowLongPtrW(window_, GWL_STYLE) & style) != 0;
  }

  struct Popup {
    BuiltMenu menu;
    POINT at{};
    MenuActivated activated;
  };

  HWND window_ = nullptr;
  HWND border_ = nullptr;
  WindowContent* content_ = nullptr;
  WindowIcon icon_;
  BuiltMenu menu_bar_;
  MenuActivated menu_bar_activated_;
  Popup popup_;
  std::optional<Theme> theme_;
  bool visible_, focus_, maximized_, fullscreen_, decorated_, shadow_, resizable_, closable_;
  NativeWindowOptions options_;
  std::function<bool()> close_handler_;
  std::function<void()> destroyed_handler_;
};

// 0 once the class is registered, else the registration's error code, kept
// with the failure: a later window must report that cause, not whatever the
// thread's last error holds by then.
DWORD register_window_class() {
  static const DWORD error = []() -> DWORD {
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.style = CS_HREDRAW | CS_VREDRAW;
    type.lpfnWndProc = &Win32NativeWindow::procedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    type.lpszClassName = window_class;
    if (RegisterClassExW(&type)) return 0;
    const DWORD code = GetLastError();
    return code ? code : DWORD{ERROR_CLASS_DOES_NOT_EXIST};  // a failure that set no code
  }();
  return error;
}

}  // namespace

Result<std::shared_ptr<NativeWindow>> create_native_window(const NativeWindowOptions& options) {
  if (DWORD error = register_window_class()) return fail(system_error_text(error));
  auto window = std::make_shared<Win32NativeWindow>(options);
  if (!window->created()) return fail(system_error_text(GetLastError()));
  return std::shared_ptr<NativeWindow>(std::move(window));
}

HWND window_handle(NativeWindow& window) {
  return static_cast<Win32NativeWindow&>(window).handle();
}

void show_window(NativeWindow& window) { static_cast<Win32NativeWindow&>(window).show(); }

void set_window_content(NativeWindow& window, WindowContent* content) {
  static_cast<Win32NativeWindow&>(window).set_content(content);
}

void raise_resize_border(NativeWindow& window) {
  if (HWND border = static_cast<Win32NativeWindow&>(window).border()) place_resize_border(border);
}

}  // namespace kavrin::platform::win32
