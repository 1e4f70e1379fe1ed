#include "base/iso8601_date_time.hpp"

namespace kavrin {

namespace {

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned days_in_year(int year) { return is_leap(year) ? 366 : 365; }

unsigned days_in_month(int year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

// Day of the week of 1 January, 1 = Monday ... 7 = Sunday.
unsigned jan1_weekday(int year) {
  const int y = year - 1;
  const int days = y * 365 + y / 4 - y / 100 + y / 400;  // days since 0001-01-01 (a Monday)
  return static_cast<unsigned>(days % 7) + 1;
}

unsigned weeks_in_year(int year) {
  const unsigned jan1 = jan1_weekday(year);
  return jan1 == 4 || (jan1 == 3 && is_leap(year)) ? 53 : 52;
}

void ordinal_to_calendar(int year, unsigned ordinal, DateTime& out) {
  out.year = year;
  out.month = 1;
  while (ordinal > days_in_month(year, out.month)) ordinal -= days_in_month(year, out.month++);
  out.day = ordinal;
}

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool done() const { return at_ == text_.size(); }
  char peek() const { return done() ? '\0' : text_[at_]; }
  bool take(char c) {
    if (peek() != c) return false;
    ++at_;
    return true;
  }
  // Exactly `count` decimal digits.
  template <class Number>
  bool digits(std::size_t count, Number& out) {
    if (text_.size() - at_ < count) return false;
    out = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const char c = text_[at_ + i];
      if (c < '0' || c > '9') return false;
      out = static_cast<Number>(out * 10 + (c - '0'));
    }
    at_ += count;
    return true;
  }
  bool digit_next() const { return peek() >= '0' && peek() <= '9'; }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

Result<void> read_date(Reader& in, DateTime& out) {
  unsigned year = 0;
  if (!in.digits(4, year) || year == 0) return fail("invalid year");
  out.year = static_cast<int>(year);
  const bool extended = in.take('-');
  if (in.take('W')) {
    unsigned week = 0, weekday = 0;
    if (!in.digits(2, week)) return fail("invalid week number");
    if (extended && !in.take('-')) return fail("invalid week date");
    if (!in.digits(1, weekday)) return fail("invalid weekday");
    if (week < 1 || week > weeks_in_year(out.year)) return fail("invalid week number");
    if (weekday < 1 || weekday > 7) return fail("invalid weekday");
    // Week 1 is the week that holds 4 January.
    const unsigned jan4 = (jan1_weekday(out.year) + 2) % 7 + 1;
    int ordinal = static_cast<int>(week * 7 + weekday) - static_cast<int>(jan4 + 3);
    int y = out.year;
    if (ordinal < 1) {
      --y;
      ordinal += static_cast<int>(days_in_year(y));
    } else if (ordinal > static_cast<int>(days_in_year(y))) {
      ordinal -= static_cast<int>(days_in_year(y));
      ++y;
    }
    ordinal_to_calendar(y, static_cast<unsigned>(ordinal), out);
    return {};
  }
  unsigned first = 0, third = 0, day = 0;
  if (!in.digits(2, first)) return fail("invalid date");
  bool ordinal_form = false;
  if (extended) {
    if (in.take('-')) {
      if (!in.digits(2, day)) return fail("invalid day of the month");
    } else if (in.digits(1, third)) {
      ordinal_form = true;
    } else {
      return fail("invalid date");
    }
  } else {
    if (!in.digits(1, third)) return fail("invalid date");
    unsigned rest = 0;
    if (in.digits(1, rest)) {
      day = third * 10 + rest;
    } else {
      ordinal_form = true;
    }
  }
  if (ordinal_form) {
    const unsigned ordinal = first * 10 + third;
    if (ordinal < 1 || ordinal > days_in_year(out.year)) return fail("invalid day of the year");
    ordinal_to_calendar(out.year, ordinal, out);
    return {};
  }
  if (first < 1 || first > 12) return fail("invalid month");
  if (day < 1 || day > days_in_month(out.year, first)) return fail("invalid day of the month");
  out.month = first;
  out.day = day;
  return {};
}

Result<void> read_time(Reader& in, DateTime& out) {
  if (!in.digits(2, out.hour) || out.hour > 23) return fail("invalid hour");
  const bool extended = in.take(':');
  if (!in.digits(2, out.minute) || out.minute > 59) return fail("invalid minute");
  if (extended ? in.take(':') : in.digit_next()) {
    if (!in.digits(2, out.second) || out.second > 59) return fail("invalid second");
    if (in.take('.') || in.take(',')) {
      std::size_t count = 0;
      unsigned digit = 0;
      while (in.digit_next()) {
        (void)in.digits(1, digit);
        if (++count <= 9) out.nanosecond = out.nanosecond * 10 + digit;
      }
      if (count == 0) return fail("invalid fraction of a second");
      for (; count < 9; ++count) out.nanosecond *= 10;
    }
  }
  return {};
}

Result<void> read_offset(Reader& in, DateTime& out) {
  if (in.take('Z')) return {};
  int sign = 0;
  if (in.take('+')) {
    sign = 1;
  } else if (in.take('-')) {
    sign = -1;
  } else {
    return fail("missing offset");
  }
  unsigned hours = 0, minutes = 0;
  if (!in.digits(2, hours) || hours > 23) return fail("invalid offset");
  const bool extended = in.take(':');
  if (extended || in.digit_next()) {
    if (!in.digits(2, minutes) || minutes > 59) return fail("invalid offset");
  }
  out.offset_minutes = sign * static_cast<int>(hours * 60 + minutes);
  return {};
}

}  // namespace

Result<DateTime> parse_iso8601_date_time(std::string_view text) {
  Reader in(text);
  DateTime out;
  if (auto r = read_date(in, out); !r) return std::move(r).take_error();
  if (!in.take('T')) return fail("missing time");
  if (auto r = read_time(in, out); !r) return std::move(r).take_error();
  if (auto r = read_offset(in, out); !r) return std::move(r).take_error();
  if (!in.done()) return fail("trailing characters");
  return out;
}

}  // namespace kavrin
