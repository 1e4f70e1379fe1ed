// The resize border of a window without a native frame (resize_border.cpp).
#pragma once

#include <windows.h>

namespace kavrin::platform::win32 {

// The system's sizing frame at a DPI, padding included.
int resize_border_thickness(UINT dpi);

// The border child of `window`: a top strip when the window keeps the system
// shadow, else the four edges and corners. Answers only when `resizable`.
HWND create_resize_border(HWND window, bool shadow, bool resizable);

// Fits the border to its window's client area again (after a resize).
void place_resize_border(HWND border);

}  // namespace kavrin::platform::win32
