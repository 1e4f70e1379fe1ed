/*
 * Checks read_notification_record, which turns notification options given as JSON into a typed
 * record, and parse_iso8601_date_time, which the reader uses for the at schedule's date. A key
 * that is absent takes a default. Each key that is present is read with a type check, and the
 * first failure comes back as an error text. That text names the path to the bad value and what
 * was found there. The date parser is also tested on its own against the calendar, ordinal and
 * week forms, fractional seconds, offsets and impossible dates.
 */
#include "main/plugins/notification/notification_record.hpp"

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using nlohmann::json;

// An empty object is valid: the optional strings and the schedule stay empty, every flag is false,
// the lists are empty and extra is an empty object rather than null.
TEST(NotificationRecord, EmptyObjectTakesEveryDefault) {
  auto record = read_notification_record(json::object());
  ASSERT_TRUE(record.ok()) << record.error();
  EXPECT_FALSE(record->title || record->body || record->sound || record->schedule);
  EXPECT_FALSE(record->silent || record->ongoing || record->auto_cancel || record->group_summary);
  EXPECT_TRUE(record->attachments.empty() && record->inbox_lines.empty());
  EXPECT_EQ(record->extra, json::object());
}

TEST(NotificationRecord, ReadsEveryField) {
  // The smallest 32-bit id, a null body and a count of 255 at the top of its range all read
  // without error, and the unknown key is skipped rather than refused.
  const json options = json::parse(R"({
    "id": -2147483648, "channelId": "c", "title": "T", "body": null, "largeBody": "L",
    "summary": "S", "actionTypeId": "a", "group": "g", "groupSummary": true, "sound": "Mail",
    "inboxLines": ["x", "y"], "icon": "i", "largeIcon": null, "iconColor": "#fff",
    "attachments": [{"id": "pic", "url": "https://example.com/a.png"}],
    "extra": {"n": [1, null]}, "ongoing": true, "autoCancel": false, "silent": true,
    "unknown": {"ignored": null},
    "schedule": {"every": {"interval": "twoweeks", "count": 255, "allowWhileIdle": false}}
  })");
  auto record = read_notification_record(options);
  ASSERT_TRUE(record.ok()) << record.error();
  EXPECT_EQ(record->id, INT32_MIN);
  EXPECT_EQ(record->title, "T");
  EXPECT_EQ(record->body, std::nullopt);
  EXPECT_EQ(record->sound, "Mail");
  EXPECT_EQ(record->inbox_lines, (std::vector<std::string>{"x", "y"}));
  ASSERT_EQ(record->attachments.size(), 1u);
  EXPECT_EQ(record->attachments[0].url.serialize(), "https://example.com/a.png");
  EXPECT_EQ(record->extra, json::parse(R"({"n": [1, null]})"));
  EXPECT_TRUE(record->group_summary && record->ongoing && record->silent && !record->auto_cancel);
  // The schedule holds one of three kinds; every is the one chosen here, and the text "twoweeks"
  // maps to ScheduleUnit::two_weeks.
  const auto* every = std::get_if<ScheduleEvery>(&*record->schedule);
  ASSERT_NE(every, nullptr);
  EXPECT_EQ(every->interval, ScheduleUnit::two_weeks);
  EXPECT_EQ(every->count, 255);
}

TEST(NotificationRecord, ReadsTheOtherScheduleKinds) {
  // "2031-W01-1" is the Monday of ISO week 1 of 2031. That week holds the year's first Thursday,
  // so it starts on 30 December 2030; the +03:00 offset is kept as 180 minutes.
  auto at = read_notification_record(json::parse(R"({"schedule": {"at": {
      "date": "2031-W01-1T08:00:00+03:00", "repeating": false, "allowWhileIdle": true}}})"));
  ASSERT_TRUE(at.ok()) << at.error();
  const auto& moment = std::get<ScheduleAt>(*at->schedule).moment;
  EXPECT_EQ(moment, (DateTime{2030, 12, 30, 8, 0, 0, 0, 180}));

  auto interval = read_notification_record(json::parse(R"({"schedule": {"interval": {
      "interval": {"hour": 9, "minute": null, "weekday": 0}, "allowWhileIdle": false}}})"));
  ASSERT_TRUE(interval.ok()) << interval.error();
  // In the interval kind a missing field and a null field both give nullopt, while weekday 0 stays
  // a present value.
  const auto& fields = std::get<ScheduleInterval>(*interval->schedule);
  EXPECT_EQ(fields.hour, 9);
  EXPECT_EQ(fields.weekday, 0);
  EXPECT_EQ(fields.minute, std::nullopt);
  EXPECT_EQ(fields.year, std::nullopt);
}

// Each case gives the first error the reader meets, and the text starts with the dotted path to
// the bad value, with array indices in brackets. A whole-valued float such as 1.0 still fails the
// integer check. 2030-02-29 fails because 2030 is not a leap year, and a date without Z or an
// offset is refused. A schedule needs exactly one key, so both an empty object and two kinds fail.
TEST(NotificationRecord, WrongTypesFailWithWhereAndWhat) {
  const struct {
    const char* options;
    const char* error;
  } cases[] = {
      {R"(null)", "options: expected a notification object, found null"},
      {R"({"id": 2147483648})",
       "id: expected a signed 32-bit integer, found the number 2147483648"},
      {R"({"id": -2147483649})",
       "id: expected a signed 32-bit integer, found the number -2147483649"},
      {R"({"id": 1.0})", "id: expected a signed 32-bit integer, found the number 1.0"},
      {R"({"id": "1"})", "id: expected a signed 32-bit integer, found a string"},
      {R"({"silent": null})", "silent: expected a boolean, found null"},
      {R"({"groupSummary": 1})", "groupSummary: expected a boolean, found the number 1"},
      {R"({"title": 5})", "title: expected a string or null, found the number 5"},
      {R"({"inboxLines": null})", "inboxLines: expected an array of strings, found null"},
      {R"({"inboxLines": ["a", 2]})", "inboxLines[1]: expected a string, found the number 2"},
      {R"({"extra": []})", "extra: expected an object, found an array"},
      {R"({"attachments": [{"id": "a"}]})", "attachments[0]: missing field url"},
      {R"({"attachments": [{"id": "a", "url": "/relative.png"}]})",
       "attachments[0].url: relative URL without a base"},
      {R"({"schedule": {}})",
       "schedule: expected an object with one key: at, interval or every, "
       "found an object"},
      {R"({"schedule": {"at": {}, "every": {}}})",
       "schedule: expected an object with one key: at, interval or every, found an object"},
      {R"({"schedule": {"later": {}}})",
       "schedule: unknown kind later, expected at, interval or every"},
      {R"({"schedule": {"at": {"date": "2030-02-29T10:00:00Z", "repeating": false,
          "allowWhileIdle": false}}})",
       "schedule.at.date: invalid day of the month"},
      {R"({"schedule": {"at": {"date": "2030-01-01T10:00:00", "repeating": false,
          "allowWhileIdle": false}}})",
       "schedule.at.date: missing offset"},
      {R"({"schedule": {"at": {"date": "2030-01-01T10:00:00Z", "allowWhileIdle": false}}})",
       "schedule.at: missing field repeating"},
      {R"({"schedule": {"interval": {"interval": {"day": 256}, "allowWhileIdle": false}}})",
       "schedule.interval.interval.day: expected an integer from 0 to 255 or null, found the "
       "number 256"},
      {R"({"schedule": {"every": {"interval": "fortnight", "count": 1, "allowWhileIdle": false}}})",
       "schedule.every.interval: unknown unit fortnight, expected year, month, twoweeks, week, "
       "day, hour, minute or second"},
      {R"({"schedule": {"every": {"interval": "day", "count": -1, "allowWhileIdle": false}}})",
       "schedule.every.count: expected an integer from 0 to 255, found the number -1"},
  };
  for (const auto& c : cases) {
    // Parsing "null" gives a JSON null, so the first case reaches the reader and fails at the top
    // level under the path options.
    auto record = read_notification_record(json::parse(c.options));
    ASSERT_FALSE(record.ok()) << c.options;
    EXPECT_EQ(record.error(), c.error) << c.options;
  }
}

// An expected moment lists year, month, day, hour, minute, second, nanoseconds and the offset in
// minutes. Ordinal day 073 of 2025 is 14 March, because January and February take 59 days, and
// 2024366 is 31 December of a leap year. A comma works as the decimal sign, and the twelve
// fraction digits are cut to nine, giving 123456789 ns. "+01" alone means 60 minutes, and "-05:30"
// gives -330.
TEST(Iso8601DateTime, AcceptsTheThreeDateForms) {
  const struct {
    const char* text;
    DateTime moment;
  } cases[] = {
      {"2025-03-14T09:30:15Z", {2025, 3, 14, 9, 30, 15, 0, 0}},
      {"20250314T093015+0300", {2025, 3, 14, 9, 30, 15, 0, 180}},
      {"2024-02-29T23:59:59.5-05:30", {2024, 2, 29, 23, 59, 59, 500000000, -330}},
      {"2025-073T09:30Z", {2025, 3, 14, 9, 30, 0, 0, 0}},
      {"2024366T0000+01", {2024, 12, 31, 0, 0, 0, 0, 60}},
      {"2025-W11-5T09:30:00+03:00", {2025, 3, 14, 9, 30, 0, 0, 180}},
      {"2025W011T00:00Z", {2024, 12, 30, 0, 0, 0, 0, 0}},  // week 1 starts in the old year
      {"2020-W53-7T12:00Z", {2021, 1, 3, 12, 0, 0, 0, 0}},
      {"2025-01-01T00:00:00,123456789123Z", {2025, 1, 1, 0, 0, 0, 123456789, 0}},
  };
  for (const auto& c : cases) {
    auto moment = parse_iso8601_date_time(c.text);
    ASSERT_TRUE(moment.ok()) << c.text << ": " << moment.error();
    EXPECT_EQ(*moment, c.moment) << c.text;
  }
}

TEST(Iso8601DateTime, RefusesImpossibleDates) {
  // Each text fails for one reason: month 13 or 0, day 366 in 2023, day 000, and week 53 of 2025,
  // which has only 52 weeks. The others are week 0, weekday 8, a date with no time, hour 24,
  // minute 60, a dot with no digits, an offset hour of 24, trailing text, a one-digit month, year
  // 0000 and a date that fits no form.
  for (const char* text :
       {"2025-13-01T00:00Z", "2025-00-10T00:00Z", "2023-366T00:00Z", "2025-000T00:00Z",
        "2025-W53-1T00:00Z", "2025-W00-1T00:00Z", "2025-W10-8T00:00Z", "2025-03-14",
        "2025-03-14T24:00Z", "2025-03-14T10:60Z", "2025-03-14T10:00:00.Z", "2025-03-14T10:00+24",
        "2025-03-14T10:00Zjunk", "2025-3-14T10:00Z", "0000-01-01T00:00Z", "2025-031-4T00:00Z"}) {
    EXPECT_FALSE(parse_iso8601_date_time(text).ok()) << text;
  }
}

}  // namespace
}  // namespace kavrin
