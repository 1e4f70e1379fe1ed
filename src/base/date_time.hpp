// A moment as a calendar date and time of day in its own offset from UTC, as
// the date-time texts of notifications and release manifests give it.
#pragma once

#include <cstdint>

namespace kavrin {

struct DateTime {
  int year = 0;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  std::uint32_t nanosecond = 0;
  int offset_minutes = 0;  // east of UTC

  friend bool operator==(const DateTime&, const DateTime&) = default;
};

}  // namespace kavrin
