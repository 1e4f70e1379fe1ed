#include "base/rfc3339.hpp"

#include <gtest/gtest.h>

namespace kavrin::updater {
namespace {

TEST(Rfc3339, ParsesAndWritesCanonically) {
  const std::pair<const char*, const char*> rows[] = {
      {"2020-06-22T19:25:57Z", "2020-06-22T19:25:57Z"},
      {"2020-06-22t19:25:57z", "2020-06-22T19:25:57Z"},
      {"2020-06-22T19:25:57.500+00:00", "2020-06-22T19:25:57.5Z"},
      {"2020-06-22T19:25:57-00:00", "2020-06-22T19:25:57Z"},
      {"2020-06-22T19:25:57.000Z", "2020-06-22T19:25:57Z"},
      {"2020-06-22T19:25:57.123456789123Z", "2020-06-22T19:25:57.123456789Z"},
      {"2020-06-22T19:25:57.000000001Z", "2020-06-22T19:25:57.000000001Z"},
      {"2020-06-22T19:25:57+05:30", "2020-06-22T19:25:57+05:30"},
      {"2020-06-22T19:25:57-23:59", "2020-06-22T19:25:57-23:59"},
      {"2020-02-29T00:00:00Z", "2020-02-29T00:00:00Z"},
      {"0000-01-01T00:00:00Z", "0000-01-01T00:00:00Z"},
      // Leap seconds: only at 23:59:60 UTC on a month's last day.
      {"2016-12-31T23:59:60Z", "2016-12-31T23:59:59.999999999Z"},
      {"2015-06-30T23:59:60.5Z", "2015-06-30T23:59:59.999999999Z"},
      {"2017-01-01T00:59:60+01:00", "2017-01-01T00:59:59.999999999+01:00"},
      {"2016-12-31T18:59:60-05:00", "2016-12-31T18:59:59.999999999-05:00"},
      {"2021-03-01T00:29:60+00:30", "2021-03-01T00:29:59.999999999+00:30"},
  };
  for (const auto& [input, expected] : rows) {
    auto parsed = parse_rfc3339(input);
    ASSERT_TRUE(parsed.ok()) << input << ": " << parsed.error();
    auto written = format_rfc3339(*parsed);
    ASSERT_TRUE(written.ok()) << input;
    EXPECT_EQ(*written, expected) << input;
  }
}

TEST(Rfc3339, RefusesWithTheParsersTexts) {
  const std::string literal = "a character literal was not valid";
  const std::string trailing = "unexpected trailing characters; the end of input was expected";
  auto component = [](const char* name) {
    return std::string("the '") + name + "' component could not be parsed";
  };
  const std::pair<const char*, std::string> rows[] = {
      {"", component("year")},
      {"20-06-22T19:25:57Z", component("year")},
      {"2020/06-22T19:25:57Z", literal},
      {"2020-13-22T19:25:57Z", component("month")},
      {"2020-6-22T19:25:57Z", component("month")},
      {"2021-02-29T19:25:57Z", component("day")},
      {"2020-06-31T19:25:57Z", component("day")},
      {"2020-06-22 19:25:57Z", literal},
      {"2020-06-22", literal},
      {"2020-06-22T24:00:00Z", component("hour")},
      {"2020-06-22T19:60:00Z", component("minute")},
      {"2020-06-22T19-25:57Z", literal},
      {"2020-06-22T19:25:61Z", component("second")},
      {"2020-06-22T19:25:57.Z", component("subsecond")},
      {"2020-06-22T19:25:57", component("offset hour")},
      {"2020-06-22T19:25:57+24:00", component("offset hour")},
      {"2020-06-22T19:25:57+0100", literal},
      {"2020-06-22T19:25:57+01:60", component("offset minute")},
      {"2020-06-22T19:25:57Z ", trailing},
      {"2020-06-22T19:25:57+01:00:00", trailing},
      // A second of 60 anywhere but the last UTC minute of a month.
      {"2016-12-30T23:59:60Z", component("second")},
      {"2016-12-31T23:58:60Z", component("second")},
      {"2016-12-31T23:59:60+01:00", component("second")},
  };
  for (const auto& [input, message] : rows) {
    auto parsed = parse_rfc3339(input);
    ASSERT_FALSE(parsed.ok()) << input;
    EXPECT_EQ(parsed.error(), message) << input;
  }
}

TEST(Rfc3339, FormatRefusesYearsOutsideFourDigits) {
  DateTime t;
  t.year = 10000;
  auto written = format_rfc3339(t);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), "Failed to format date");
}

}  // namespace
}  // namespace kavrin::updater
