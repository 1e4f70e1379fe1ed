// A window icon made from RGBA pixels (CreateIconIndirect).
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

#include "platform/window_platform.hpp"

namespace kavrin::platform::win32 {

struct IconDestroyer {
  void operator()(HICON icon) const { DestroyIcon(icon); }
};
using WindowIcon = std::unique_ptr<std::remove_pointer_t<HICON>, IconDestroyer>;

// None for an empty image or one with fewer bytes than its size needs.
WindowIcon make_window_icon(const Image& image);

}  // namespace kavrin::platform::win32
