// The resize border of a window without a native frame: a transparent child
// window over the top of the client area. With the system shadow the window
// keeps its side and bottom sizing frames, so the child is a strip along the
// top edge; without it the child is a frame along the four edges (its window
// region), and the middle is not its own. It is there only while the window
// is resizable and not maximised (a maximised window has no sizing edge) and
// is hidden otherwise: HTTRANSPARENT passes a hit only to windows of the same
// thread, and the web view's input windows belong to the browser's process,
// so a border that only declined hits would still swallow them. A press in
// it starts the system's resize.
#include "platform/win32/resize_border.hpp"

#include <windows.h>

#include <algorithm>

#include "platform/win32/win32_backend.hpp"
#include "platform/win32/window_class.hpp"

namespace kavrin::platform::win32 {
namespace {

constexpr wchar_t border_class[] = L"KavrinResizeBorder";
constexpr LONG_PTR resizable_bit = 1, top_strip_bit = 2;

LONG_PTR flags_of(HWND border) { return GetWindowLongPtrW(border, GWLP_USERDATA); }

// Whether the border answers now: its window is resizable and not maximised.
bool answering(HWND border) {
  return (flags_of(border) & resizable_bit) && !IsZoomed(GetParent(border));
}

LRESULT hit_test(HWND border, LPARAM lparam) {
  const LONG_PTR flags = flags_of(border);
  if (!answering(border)) return HTTRANSPARENT;
  if (flags & top_strip_bit) return HTTOP;
  POINT point{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
  ScreenToClient(border, &point);
  RECT area{};
  GetClientRect(border, &area);
  const int edge = resize_border_thickness(window_dpi(border));
  const bool left = point.x < edge, right = point.x >= area.right - edge;
  const bool top = point.y < edge, bottom = point.y >= area.bottom - edge;
  if (top && left) return HTTOPLEFT;
  if (top && right) return HTTOPRIGHT;
  if (bottom && left) return HTBOTTOMLEFT;
  if (bottom && right) return HTBOTTOMRIGHT;
  if (left) return HTLEFT;
  if (right) return HTRIGHT;
  if (top) return HTTOP;
  if (bottom) return HTBOTTOM;
  return HTTRANSPARENT;
}

const wchar_t* cursor_for(LRESULT hit) {
  switch (hit) {
    case HTTOP:
    case HTBOTTOM:
      return IDC_SIZENS;
    case HTLEFT:
    case HTRIGHT:
      return IDC_SIZEWE;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT:
      return IDC_SIZENWSE;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
      return IDC_SIZENESW;
    default:
      return nullptr;
  }
}

LRESULT CALLBACK procedure(HWND border, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_NCHITTEST:
      return hit_test(border, lparam);
    case WM_SETCURSOR:
      if (const wchar_t* cursor = cursor_for(static_cast<short>(LOWORD(lparam)))) {
        SetCursor(LoadCursorW(nullptr, cursor));
        return TRUE;
      }
      break;
    case WM_NCLBUTTONDOWN:
      // The top-level window's own sizing loop, as a press on its frame.
      if (cursor_for(static_cast<LRESULT>(wparam))) {
        ReleaseCapture();
        SendMessageW(GetAncestor(border, GA_ROOT), WM_NCLBUTTONDOWN, wparam, lparam);
        return 0;
      }
      break;
    case WM_ERASEBKGND:
      return TRUE;  // transparent: the content below shows
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(border, &paint);
      EndPaint(border, &paint);
      return 0;
    }
  }
  return DefWindowProcW(border, message, wparam, lparam);
}

}  // namespace

int resize_border_thickness(UINT dpi) {
  return system_metric(SM_CYSIZEFRAME, dpi) + system_metric(SM_CXPADDEDBORDER, dpi);
}

HWND create_resize_border(HWND window, bool shadow, bool resizable) {
  static const bool registered = register_helper_class(border_class, &procedure);
  if (!registered) return nullptr;
  HWND border = CreateWindowExW(WS_EX_TRANSPARENT | WS_EX_NOACTIVATE, border_class, L"", WS_CHILD,
                                0, 0, 0, 0, window, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!border) return nullptr;
  SetWindowLongPtrW(border, GWLP_USERDATA,
                    (resizable ? resizable_bit : 0) | (shadow ? top_strip_bit : 0));
  place_resize_border(border);
  return border;
}

void place_resize_border(HWND border) {
  HWND window = GetParent(border);
  RECT area{};
  GetClientRect(window, &area);
  const int edge = resize_border_thickness(window_dpi(window));
  const bool strip = flags_of(border) & top_strip_bit;
  const int height = strip ? std::min<int>(area.bottom, edge) : area.bottom;
  if (!strip) {
    // The frame only: the page inside it stays the page's.
    HRGN frame = CreateRectRgn(0, 0, area.right, area.bottom);
    HRGN inside = CreateRectRgn(edge, edge, std::max<int>(edge, area.right - edge),
                                std::max<int>(edge, area.bottom - edge));
    CombineRgn(frame, frame, inside, RGN_DIFF);
    DeleteObject(inside);
    SetWindowRgn(border, frame, FALSE);  // the window owns the region now
  }
  // Kept above the content (the web view) that is added later.
  SetWindowPos(border, HWND_TOP, 0, 0, area.right, height,
               SWP_NOACTIVATE | (answering(border) ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

}  // namespace kavrin::platform::win32
