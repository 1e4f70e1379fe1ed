// RFC 3339 date-times as release manifests carry them: parsed strictly, and
// written back in one canonical form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/date_time.hpp"
#include "base/result.hpp"

namespace kavrin::updater {

using kavrin::DateTime;

// "YYYY-MM-DD" "T"|"t" "hh:mm:ss" ["." digits] ("Z"|"z"|"+hh:mm"|"-hh:mm").
// Digits past the ninth of the fraction are ignored. A second of 60 is taken
// only at 23:59:60 UTC on the last day of a month, and then reads as
// 59.999999999. The error texts:
//   "the '<component>' component could not be parsed"
//   "a character literal was not valid"
//   "unexpected trailing characters; the end of input was expected"
// with the components year, month, day, hour, minute, second, subsecond,
// offset hour and offset minute.
Result<DateTime> parse_rfc3339(std::string_view text);

// "YYYY-MM-DDThh:mm:ss", then "." and the nanoseconds without trailing zeros
// when there is a fraction, then "Z" or "+hh:mm"/"-hh:mm". Fails with
// "Failed to format date" for a year outside 0 to 9999.
Result<std::string> format_rfc3339(const DateTime& value);

}  // namespace kavrin::updater
