// ISO 8601 date and time with an offset, in the calendar (2025-03-14),
// ordinal (2025-073) and week (2025-W11-5) date forms, extended or basic,
// for example "2025-W11-5T09:30:00+03:00" or "2025073T0930Z".
#pragma once

#include <string_view>

#include "base/date_time.hpp"
#include "base/result.hpp"

namespace kavrin {

// Fails with a text that says what is wrong, for example "invalid week number".
Result<DateTime> parse_iso8601_date_time(std::string_view text);

}  // namespace kavrin
