// ISO 8601 date and time with an offset, in the calendar (2025-03-14),
// ordinal (2025-073) and week (2025-W11-5) date forms, extended or basic,
// for example "2025-W11-5T09:30:00+03:00" or "2025073T0930Z".
#pragma once

#include <cstdint>
#include <string_view>

#include "context/result.hpp"

namespace kavrin {

// The moment as a calendar date and time in its own offset.
struct IsoDateTime {
  int year = 0;
  unsigned month = 1;
  unsigned day = 1;
  unsigned hour = 0;
  unsigned minute = 0;
  unsigned second = 0;
  std::uint32_t nanosecond = 0;
  int offset_minutes = 0;

  friend bool operator==(const IsoDateTime&, const IsoDateTime&) = default;
};

// Fails with a text that says what is wrong, for example "invalid week number".
Result<IsoDateTime> parse_iso8601_date_time(std::string_view text);

}  // namespace kavrin
