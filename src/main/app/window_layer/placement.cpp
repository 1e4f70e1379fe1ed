#include "main/app/window_layer/placement.hpp"

#include <cmath>
#include <limits>

namespace kavrin {

std::uint32_t to_physical_length(double logical, double scale_factor) {
  // For example, 800 logical at scale 1.25 gives 1000, and 0.3 at scale 1.0 rounds to 0.
  double physical = std::round(logical * scale_factor);
  if (!(physical > 0)) return 0;  // also NaN
  constexpr double max = std::numeric_limits<std::uint32_t>::max();
  return physical >= max ? std::numeric_limits<std::uint32_t>::max()
                         : static_cast<std::uint32_t>(physical);
}

CenteredPlacement center_in_work_area(double logical_width, double logical_height,
                                      const platform::MonitorInfo& monitor,
                                      platform::PhysicalExtent frame) {
  // A zero or negative scale factor counts as 1, so the divisions below never divide by zero.
  double scale = monitor.scale_factor > 0 ? monitor.scale_factor : 1.0;
  CenteredPlacement placement;
  placement.physical_size = {to_physical_length(logical_width, scale) + frame.width,
                             to_physical_length(logical_height, scale) + frame.height};
  const auto& area = monitor.work_area;
  // Signed 64-bit: a window larger than the work area gives a negative offset.
  std::int64_t dx =
      (static_cast<std::int64_t>(area.size.width) - placement.physical_size.width) / 2;
  std::int64_t dy =
      (static_cast<std::int64_t>(area.size.height) - placement.physical_size.height) / 2;
  // The signed division truncates toward zero, so a difference of -101 gives -50. For example, a
  // 1920-wide work area at x 0 holding a 1000-wide window at scale 1.25 gives dx 460 and x 368.
  placement.x = static_cast<double>(dx + area.position.x) / scale;
  placement.y = static_cast<double>(dy + area.position.y) / scale;
  return placement;
}

}  // namespace kavrin
