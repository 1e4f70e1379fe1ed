// The notification a page asks for: the "options" argument of "notify".
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/iso8601_date_time.hpp"
#include "base/result.hpp"
#include "base/url.hpp"

namespace kavrin {

struct NotificationAttachment {
  std::string id;
  Url url;  // always absolute
};

// Shown once at a moment.
struct ScheduleAt {
  std::string date;  // as given
  DateTime moment;
  bool repeating = false;
  bool allow_while_idle = false;
};

// Repeated whenever the given calendar fields match.
struct ScheduleInterval {
  std::optional<std::uint8_t> year, month, day, weekday, hour, minute, second;
  bool allow_while_idle = false;
};

enum class ScheduleUnit { year, month, two_weeks, week, day, hour, minute, second };

// Repeated every `count` units.
struct ScheduleEvery {
  ScheduleUnit interval = ScheduleUnit::day;
  std::uint8_t count = 0;
  bool allow_while_idle = false;
};

using NotificationSchedule = std::variant<ScheduleAt, ScheduleInterval, ScheduleEvery>;

struct NotificationRecord {
  std::int32_t id = 0;
  std::optional<std::string> channel_id;
  std::optional<std::string> title;
  std::optional<std::string> body;
  std::optional<NotificationSchedule> schedule;
  std::optional<std::string> large_body;
  std::optional<std::string> summary;
  std::optional<std::string> action_type_id;
  std::optional<std::string> group;
  bool group_summary = false;
  std::optional<std::string> sound;
  std::vector<std::string> inbox_lines;
  std::optional<std::string> icon;
  std::optional<std::string> large_icon;
  std::optional<std::string> icon_color;
  std::vector<NotificationAttachment> attachments;
  nlohmann::json extra = nlohmann::json::object();
  bool ongoing = false;
  bool auto_cancel = false;
  bool silent = false;
};

// Reads the record, with a random id when it has none. Keys it does not know
// are ignored; a value of the wrong type fails with a text naming where, for
// example "silent: expected a boolean, found null".
Result<NotificationRecord> read_notification_record(const nlohmann::json& options);

}  // namespace kavrin
