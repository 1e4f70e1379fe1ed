/*
 * Parses RFC 3339 timestamps with a small cursor that reads fixed-width digit fields and single
 * literal characters, checking each component's range as it goes, and formats a DateTime back to
 * text. The offset is read before any leap second is judged, because a second of 60 is valid only
 * when the time, converted to UTC, is 23:59 on a month's last day; such a value is then folded to
 * 59.999999999. Formatting writes the fixed fields with snprintf, trims trailing zeros from the
 * fraction and writes "Z" for a zero offset.
 */
#include "base/rfc3339.hpp"

#include <cstdio>

namespace kavrin::updater {
namespace {

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `month` must already be 1 to 12, since it indexes the table directly; the parser checks the
// month before the first call.
int days_in_month(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : days[month - 1];
}

Error component(const char* name) {
  return fail(std::string("the '") + name + "' component could not be parsed");
}

Error bad_literal() { return fail("a character literal was not valid"); }

// A forward-only cursor over the text: no read moves past the end, and a failed digits() or
// literal() leaves the position where it was.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // Reads exactly `width` digits; -1 when they are not there.
  int digits(int width) {
    if (pos_ + static_cast<std::size_t>(width) > text_.size()) return -1;
    int value = 0;
    for (int i = 0; i < width; ++i) {
      const char c = text_[pos_ + static_cast<std::size_t>(i)];
      if (c < '0' || c > '9') return -1;
      value = value * 10 + (c - '0');
    }
    pos_ += static_cast<std::size_t>(width);
    return value;
  }

  // Consumes one character when it is any of those in `accepted`, so "Tt" takes either case.
  bool literal(std::string_view accepted) {
    if (pos_ < text_.size() && accepted.find(text_[pos_]) != std::string_view::npos) {
      ++pos_;
      return true;
    }
    return false;
  }

  // Returning '\0' at the end lets the digit and sign checks fail without a separate bounds test.
  char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  bool at_end() const { return pos_ == text_.size(); }
  void skip() { ++pos_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Whether local date and time at `offset_minutes` is 23:59 UTC on the last
// day of a month (the only minute that may hold a leap second).
bool is_last_minute_of_month_utc(const DateTime& t) {
  int year = t.year, month = t.month, day = t.day;
  // Subtracting the offset turns local minutes into UTC minutes, which can fall before midnight or
  // past it; for example 00:59 at +01:00 gives -1, which the branch below moves to 1439 on the
  // previous day.
  int minutes = t.hour * 60 + t.minute - t.offset_minutes;
  if (minutes < 0) {
    minutes += 24 * 60;
    // Stepping back from the 1st of January crosses into December of the previous year, and the
    // day becomes that month's last.
    if (--day == 0) {
      if (--month == 0) {
        month = 12;
        --year;
      }
      day = days_in_month(year, month);
    }
  } else if (minutes >= 24 * 60) {
    minutes -= 24 * 60;
    if (++day > days_in_month(year, month)) {
      day = 1;
      if (++month == 13) {
        month = 1;
        ++year;
      }
    }
  }
  return minutes == 23 * 60 + 59 && day == days_in_month(year, month);
}

}  // namespace

Result<DateTime> parse_rfc3339(std::string_view text) {
  Reader in(text);
  DateTime t;

  if ((t.year = in.digits(4)) < 0) return component("year");
  if (!in.literal("-")) return bad_literal();
  t.month = in.digits(2);
  if (t.month < 1 || t.month > 12) return component("month");
  if (!in.literal("-")) return bad_literal();
  t.day = in.digits(2);
  if (t.day < 1 || t.day > days_in_month(t.year, t.month)) return component("day");
  if (!in.literal("Tt")) return bad_literal();
  t.hour = in.digits(2);
  if (t.hour < 0 || t.hour > 23) return component("hour");
  if (!in.literal(":")) return bad_literal();
  t.minute = in.digits(2);
  if (t.minute < 0 || t.minute > 59) return component("minute");
  if (!in.literal(":")) return bad_literal();
  t.second = in.digits(2);
  if (t.second < 0 || t.second > 60) return component("second");

  if (in.literal(".")) {
    int count = 0;
    // Every fraction digit is consumed, but only the first nine build the value.
    while (in.peek() >= '0' && in.peek() <= '9') {
      if (count < 9) t.nanosecond = t.nanosecond * 10 + static_cast<std::uint32_t>(in.peek() - '0');
      ++count;
      in.skip();
    }
    if (count == 0) return component("subsecond");
    // Scales the digits read to nanoseconds: ".5" reads as 5 and becomes 500000000 after eight
    // multiplications.
    for (; count < 9; ++count) t.nanosecond *= 10;
  }

  if (!in.literal("Zz")) {
    const char sign = in.peek();
    if (sign != '+' && sign != '-') return component("offset hour");
    in.skip();
    const int hours = in.digits(2);
    if (hours < 0 || hours > 23) return component("offset hour");
    if (!in.literal(":")) return bad_literal();
    const int minutes = in.digits(2);
    if (minutes < 0 || minutes > 59) return component("offset minute");
    t.offset_minutes = (sign == '-' ? -1 : 1) * (hours * 60 + minutes);
  }

  if (!in.at_end()) return fail("unexpected trailing characters; the end of input was expected");

  // Checked only once the offset is known, since whether a 60th second is allowed depends on the
  // time in UTC.
  if (t.second == 60) {
    if (!is_last_minute_of_month_utc(t)) return component("second");
    t.second = 59;
    t.nanosecond = 999'999'999;
  }
  return t;
}

Result<std::string> format_rfc3339(const DateTime& t) {
  if (t.year < 0 || t.year > 9999) return fail("Failed to format date");
  char buffer[64];
  int n = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month,
                        t.day, t.hour, t.minute, t.second);
  std::string out(buffer, static_cast<std::size_t>(n));
  if (t.nanosecond != 0) {
    n = std::snprintf(buffer, sizeof buffer, ".%09u", static_cast<unsigned>(t.nanosecond));
    // The value is non-zero, so the trimming below stops at a non-zero digit: 500000000 is written
    // as ".5".
    std::string fraction(buffer, static_cast<std::size_t>(n));
    while (fraction.back() == '0') fraction.pop_back();
    out += fraction;
  }
  if (t.offset_minutes == 0) {
    out += 'Z';
  } else {
    // An offset of -90 minutes is written as "-01:30".
    const int magnitude = t.offset_minutes < 0 ? -t.offset_minutes : t.offset_minutes;
    n = std::snprintf(buffer, sizeof buffer, "%c%02d:%02d", t.offset_minutes < 0 ? '-' : '+',
                      magnitude / 60, magnitude % 60);
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace kavrin::updater
