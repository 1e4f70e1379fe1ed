// Where a centred window goes: the arithmetic of the platform's placement,
// kept pure so that scale factors and work areas can be tested without a
// display.
#pragma once

#include <cstdint>
#include <utility>

#include "platform/window_platform.hpp"

namespace kavrin {

// A logical length in physical pixels: times the scale factor, rounded to the
// nearest whole number and clamped to 0 ... 4,294,967,295.
std::uint32_t to_physical_length(double logical, double scale_factor);

struct CenteredPlacement {
  platform::PhysicalExtent physical_size;  // the window, frame included
  double x = 0;                            // logical pixels
  double y = 0;
};

// Centres a window of `logical_width` x `logical_height` (the inner size) in
// the work area of `monitor`. `frame` is the extra physical width and height a
// native frame adds ({0, 0} for a frameless window). The offset is divided as
// whole numbers and then turned back into logical pixels; a work area smaller
// than the window gives a negative offset, which is kept.
CenteredPlacement center_in_work_area(double logical_width, double logical_height,
                                      const platform::MonitorInfo& monitor,
                                      platform::PhysicalExtent frame = {});

}  // namespace kavrin
