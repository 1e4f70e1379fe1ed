// The desktop's monitors and pointer. The program is per-monitor DPI aware
// (its manifest), so every rectangle here is in physical pixels.
#include <windows.h>

#include <algorithm>

#include "platform/win32/wide_text.hpp"
#include "platform/win32/win32_backend.hpp"

namespace kavrin::platform::win32 {
namespace {

// Turns a RECT into origin plus size, clamping a negative width or height to 0 so that an inverted
// rectangle (left 100, right 50) gives width 0 rather than a huge unsigned value.
PhysicalRect physical(const RECT& rect) {
  return {{rect.left, rect.top},
          {static_cast<std::uint32_t>(std::max<LONG>(0, rect.right - rect.left)),
           static_cast<std::uint32_t>(std::max<LONG>(0, rect.bottom - rect.top))}};
}

class Win32Desktop final : public Desktop {
 public:
  std::vector<MonitorInfo> monitors() override {
    std::vector<MonitorInfo> list;
    // The captureless lambda becomes a plain callback through unary +, and the vector travels
    // through LPARAM; returning TRUE keeps the enumeration going, so the list holds one entry per
    // monitor reported.
    EnumDisplayMonitors(
        nullptr, nullptr,
        +[](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
          reinterpret_cast<std::vector<MonitorInfo>*>(data)->push_back(monitor_info(monitor));
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&list));
    return list;
  }

  std::optional<MonitorInfo> primary_monitor() override {
    // The primary monitor's origin is (0,0) on the virtual screen, and MONITOR_DEFAULTTOPRIMARY
    // falls back to it anyway.
    HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    if (!monitor) return std::nullopt;
    return monitor_info(monitor);
  }

  std::optional<MonitorInfo> monitor_from_point(std::int32_t x, std::int32_t y) override {
    // A point outside every monitor yields nullopt rather than the nearest monitor.
    HMONITOR monitor = MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONULL);
    if (!monitor) return std::nullopt;
    return monitor_info(monitor);
  }

  CursorPoint cursor_position() override {
    POINT point{};
    if (!GetCursorPos(&point)) return {};
    return {static_cast<double>(point.x), static_cast<double>(point.y)};
  }
};

}  // namespace

HMODULE system_library(const wchar_t* name, bool* loaded) {
  if (loaded) *loaded = false;
  if (HMODULE library = GetModuleHandleW(name)) return library;
  // Only reached when the module is not yet in the process; the search is limited to System32, and
  // *loaded is true only when this call did the loading.
  HMODULE library = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (loaded) *loaded = library != nullptr;
  return library;
}

UINT monitor_dpi(HMONITOR monitor) {
  // MDT_EFFECTIVE_DPI = 0 (shellscalingapi.h).
  using GetDpiForMonitorFunction = HRESULT WINAPI(HMONITOR, int, UINT*, UINT*);
  // Looked up once per process; when it is missing, or the call fails or gives 0, the result is 96
  // DPI.
  static auto* get_dpi =
      system_function<GetDpiForMonitorFunction>(L"shcore.dll", "GetDpiForMonitor");
  UINT x = 0, y = 0;
  if (get_dpi && monitor && SUCCEEDED(get_dpi(monitor, 0, &x, &y)) && x != 0) return x;
  return USER_DEFAULT_SCREEN_DPI;
}

UINT window_dpi(HWND window) {
  using GetDpiForWindowFunction = UINT WINAPI(HWND);
  static auto* get_dpi = system_function<GetDpiForWindowFunction>(L"user32.dll", "GetDpiForWindow");
  if (get_dpi && window) {
    if (UINT dpi = get_dpi(window)) return dpi;
  }
  // Falls back to the DPI of the monitor nearest the window.
  return monitor_dpi(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
}

int system_metric(int index, UINT dpi) {
  using GetSystemMetricsForDpiFunction = int WINAPI(int, UINT);
  static auto* for_dpi =
      system_function<GetSystemMetricsForDpiFunction>(L"user32.dll", "GetSystemMetricsForDpi");
  if (for_dpi) return for_dpi(index, dpi);
  HDC screen = GetDC(nullptr);
  int system_dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : USER_DEFAULT_SCREEN_DPI;
  if (screen) ReleaseDC(nullptr, screen);
  // Scales the system-DPI metric to the requested DPI: 20 at a system DPI of 96, asked for 144,
  // gives MulDiv(20, 144, 96) = 30; a zero system DPI is replaced by 96 to avoid dividing by zero.
  return MulDiv(GetSystemMetrics(index), static_cast<int>(dpi),
                system_dpi ? system_dpi : USER_DEFAULT_SCREEN_DPI);
}

MonitorInfo monitor_info(HMONITOR monitor) {
  MonitorInfo info;
  MONITORINFOEXW details{};
  details.cbSize = sizeof details;
  if (GetMonitorInfoW(monitor, &details)) {
    info.rect = physical(details.rcMonitor);
    info.work_area = physical(details.rcWork);
    if (details.szDevice[0] != L'\0') info.name = narrow(details.szDevice);
  }
  // Set even when GetMonitorInfoW fails, leaving rect and work_area at their defaults; 144 DPI
  // gives 1.5.
  info.scale_factor = monitor_dpi(monitor) / static_cast<double>(USER_DEFAULT_SCREEN_DPI);
  return info;
}

std::unique_ptr<Desktop> make_desktop() { return std::make_unique<Win32Desktop>(); }

}  // namespace kavrin::platform::win32
