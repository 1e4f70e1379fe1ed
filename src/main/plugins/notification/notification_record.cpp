/*
 * Checks the page's notification options and turns them into a NotificationRecord. The nlohmann
 * JSON is first turned into a json::Document. read_record then reads its fields in a fixed order
 * through one Reader. Each Reader helper returns false at the first mismatch and leaves a
 * path-qualified text, such as "schedule.at.date: …", in Reader::error, and the caller fails with
 * that text. Absent optional fields keep the record's defaults, and a missing id is drawn at
 * random.
 */
#include "main/plugins/notification/notification_record.hpp"

#include <limits>

#include "base/json_reader.hpp"
#include "platform/random.hpp"

namespace kavrin {

namespace {

using json::Kind;
using json::Value;

// How this reader names what it found: "a string", "the number 1.0", ...
std::string describe(const Value& value) {
  // Integer kinds print their exact value; every named kind returns inside the switch.
  switch (value.kind()) {
    case Kind::null:
      return "null";
    case Kind::boolean:
      return "a boolean";
    case Kind::string:
      return "a string";
    case Kind::array:
      return "an array";
    case Kind::object:
      return "an object";
    case Kind::integer:
      return "the number " + std::to_string(value.integer());
    case Kind::unsigned_integer:
      return "the number " + std::to_string(value.unsigned_integer());
    // Floating values are printed after the switch through nlohmann's dump, which shows one as
    // 1.0, so a whole-valued double still reads differently from the integer 1.
    case Kind::floating:
      break;
  }
  return "the number " + nlohmann::json(value.number()).dump();
}

std::string join(const std::string& path, std::string_view key) {
  // Example: join("", "title") gives "title"; join("schedule.at", "date") gives
  // "schedule.at.date".
  return path.empty() ? std::string(key) : path + "." + std::string(key);
}

// Reads fields into the record; the first mismatch leaves its text in `error`.
class Reader {
 public:
  // Holds the text of the latest failure; every helper that returns false has set it first.
  std::string error;

  bool mismatch(const std::string& path, std::string_view expected, const Value& found) {
    // Example: "schedule.every.count: expected an integer from 0 to 255, found the number 300".
    error = path + ": expected " + std::string(expected) + ", found " + describe(found);
    return false;
  }
  bool missing(const std::string& path, std::string_view key) {
    // At the top level the path is empty, giving "missing field id"; inside, "schedule.at: missing
    // field date".
    error = (path.empty() ? "" : path + ": ") + "missing field " + std::string(key);
    return false;
  }

  // Whole numbers only: a fraction, even 1.0, is not an integer.
  template <class Int>
  bool integer(const Value& value, const std::string& path, std::int64_t low, std::int64_t high,
               std::string_view expected, Int& out) {
    bool fits = false;
    std::int64_t n = 0;
    if (value.kind() == Kind::unsigned_integer) {
      const auto u = value.unsigned_integer();
      // An unsigned value is only compared with high; each caller here passes a low of zero or
      // below.
      fits = u <= static_cast<std::uint64_t>(high);
      n = static_cast<std::int64_t>(u);
    } else if (value.kind() == Kind::integer) {
      n = value.integer();
      fits = n >= low && n <= high;
    }
    // Any other kind, floating, string or null, leaves fits false. Example: 300 against 0 to 255
    // fails, and so does 9.0.
    if (!fits) return mismatch(path, expected, value);
    // n lies within low and high here, and each caller's bounds fit its Int, so the value is kept.
    out = static_cast<Int>(n);
    return true;
  }

  bool optional_text(const Value& object, std::string_view key, const std::string& path,
                     std::optional<std::string>& out) {
    auto it = object.find(key);
    // Absent and null both leave out as it was.
    if (!it || it->is_null()) return true;
    if (!it->is_string()) return mismatch(join(path, key), "a string or null", *it);
    out = std::string(it->string());
    return true;
  }

  bool text(const Value& object, std::string_view key, const std::string& path, std::string& out) {
    auto it = object.find(key);
    // Required: absence reports the key as missing, and null is a mismatch ("found null").
    if (!it) return missing(path, key);
    if (!it->is_string()) return mismatch(join(path, key), "a string", *it);
    out = std::string(it->string());
    return true;
  }

  // Absent keeps the default; null is not a boolean.
  bool flag(const Value& object, std::string_view key, const std::string& path, bool& out,
            bool required = false) {
    auto it = object.find(key);
    // Required flags report absence as missing; optional ones keep the caller's default.
    if (!it) return required ? missing(path, key) : true;
    if (it->kind() != Kind::boolean) return mismatch(join(path, key), "a boolean", *it);
    out = it->boolean();
    return true;
  }

  bool text_list(const Value& object, std::string_view key, std::vector<std::string>& out) {
    auto it = object.find(key);
    if (!it) return true;
    // List errors are named from the top-level key, for example "inboxLines[2]: expected a string,
    // found the number 3".
    if (!it->is_array()) return mismatch(std::string(key), "an array of strings", *it);
    for (std::size_t i = 0; i < it->size(); ++i) {
      const Value item = it->element(i);
      if (!item.is_string()) {
        return mismatch(std::string(key) + "[" + std::to_string(i) + "]", "a string", item);
      }
      out.push_back(std::string(item.string()));
    }
    return true;
  }

  bool attachments(const Value& object, std::vector<NotificationAttachment>& out) {
    auto it = object.find("attachments");
    if (!it) return true;
    if (!it->is_array()) return mismatch("attachments", "an array of attachments", *it);
    for (std::size_t i = 0; i < it->size(); ++i) {
      const std::string path = "attachments[" + std::to_string(i) + "]";
      const Value item = it->element(i);
      if (!item.is_object()) return mismatch(path, "an attachment object", item);
      NotificationAttachment attachment;
      std::string url;
      // Both id and url are required; id is read first, so a missing id is reported before the
      // url.
      if (!text(item, "id", path, attachment.id) || !text(item, "url", path, url)) return false;
      auto parsed = parse_url(url);
      if (!parsed) {
        // The URL parser's text is kept and prefixed, for example with "attachments[0].url: ".
        error = path + ".url: " + parsed.error();
        return false;
      }
      attachment.url = std::move(*parsed);
      out.push_back(std::move(attachment));
    }
    return true;
  }

  bool schedule(const Value& object, std::optional<NotificationSchedule>& out) {
    auto it = object.find("schedule");
    if (!it || it->is_null()) return true;
    constexpr std::string_view kExpected = "an object with one key: at, interval or every";
    // Exactly one key is accepted: {"at": …, "every": …} fails with kExpected.
    if (!it->is_object() || it->size() != 1) return mismatch("schedule", kExpected, *it);
    const std::string kind(it->key(0));
    const Value fields = it->member(0);
    const std::string path = "schedule." + kind;
    // The kind is checked by name before its fields' type is checked.
    if (kind != "at" && kind != "interval" && kind != "every") {
      error = "schedule: unknown kind " + kind + ", expected at, interval or every";
      return false;
    }
    if (!fields.is_object()) return mismatch(path, "an object", fields);
    if (kind == "at") {
      ScheduleAt at;
      if (!text(fields, "date", path, at.date)) return false;
      // The date is kept as text and also parsed; a parse failure is prefixed with
      // "schedule.at.date: ".
      auto moment = parse_iso8601_date_time(at.date);
      if (!moment) {
        error = path + ".date: " + moment.error();
        return false;
      }
      at.moment = *moment;
      // Unlike the top-level flags, both flags here must be present.
      if (!flag(fields, "repeating", path, at.repeating, true) ||
          !flag(fields, "allowWhileIdle", path, at.allow_while_idle, true)) {
        return false;
      }
      out = at;
    } else if (kind == "interval") {
      ScheduleInterval interval;
      auto unit = fields.find("interval");
      if (!unit) return missing(path, "interval");
      if (!unit->is_object()) return mismatch(path + ".interval", "an object", *unit);
      const std::pair<std::string_view, std::optional<std::uint8_t>*> parts[] = {
          {"year", &interval.year},       {"month", &interval.month}, {"day", &interval.day},
          {"weekday", &interval.weekday}, {"hour", &interval.hour},   {"minute", &interval.minute},
          {"second", &interval.second}};
      // Each part is optional: absent or null leaves it empty. Example: {"hour": 9} sets only
      // hour, and a part of 256 fails the whole schedule.
      for (auto [name, slot] : parts) {
        auto field = unit->find(name);
        if (!field || field->is_null()) continue;
        std::uint8_t value = 0;
        if (!integer(*field, join(path + ".interval", name), 0, 255,
                     "an integer from 0 to 255 or null", value)) {
          return false;
        }
        *slot = value;
      }
      if (!flag(fields, "allowWhileIdle", path, interval.allow_while_idle, true)) return false;
      out = interval;
    } else {
      ScheduleEvery every;
      static constexpr std::pair<std::string_view, ScheduleUnit> kUnits[] = {
          {"year", ScheduleUnit::year},
          {"month", ScheduleUnit::month},
          {"twoweeks", ScheduleUnit::two_weeks},
          {"week", ScheduleUnit::week},
          {"day", ScheduleUnit::day},
          {"hour", ScheduleUnit::hour},
          {"minute", ScheduleUnit::minute},
          {"second", ScheduleUnit::second}};
      std::string unit;
      if (!text(fields, "interval", path, unit)) return false;
      bool known = false;
      for (auto [name, value] : kUnits) {
        // The comma sets both the unit and known; the names are distinct, so at most one entry
        // matches.
        if (unit == name) every.interval = value, known = true;
      }
      if (!known) {
        error = path + ".interval: unknown unit " + unit +
                ", expected year, month, twoweeks, week, day, hour, minute or second";
        return false;
      }
      auto count = fields.find("count");
      // count is required, and unlike the interval parts it may not be null.
      if (!count) return missing(path, "count");
      if (!integer(*count, path + ".count", 0, 255, "an integer from 0 to 255", every.count) ||
          !flag(fields, "allowWhileIdle", path, every.allow_while_idle, true)) {
        return false;
      }
      out = every;
    }
    return true;
  }
};

Result<NotificationRecord> read_record(const Value& options) {
  Reader in;
  // Example: an array gives "options: expected a notification object, found an array".
  if (!options.is_object()) {
    (void)in.mismatch("options", "a notification object", options);
    return fail(in.error);
  }
  NotificationRecord record;
  if (auto id = options.find("id")) {
    if (!in.integer(*id, "id", std::numeric_limits<std::int32_t>::min(),
                    std::numeric_limits<std::int32_t>::max(), "a signed 32-bit integer",
                    record.id)) {
      return fail(in.error);
    }
  } else {
    // Only an absent id is drawn; the random 32 bits are read as signed, so the id can be
    // negative. A null id fails the integer check above.
    record.id = static_cast<std::int32_t>(platform::random_u32());
  }
  // The empty path makes top-level errors name just the key.
  const std::string top;
  // The && chain stops at the first failure, so this order decides which error is reported when
  // several fields are wrong.
  const bool ok = in.optional_text(options, "channelId", top, record.channel_id) &&
                  in.optional_text(options, "title", top, record.title) &&
                  in.optional_text(options, "body", top, record.body) &&
                  in.schedule(options, record.schedule) &&
                  in.optional_text(options, "largeBody", top, record.large_body) &&
                  in.optional_text(options, "summary", top, record.summary) &&
                  in.optional_text(options, "actionTypeId", top, record.action_type_id) &&
                  in.optional_text(options, "group", top, record.group) &&
                  in.flag(options, "groupSummary", top, record.group_summary) &&
                  in.optional_text(options, "sound", top, record.sound) &&
                  in.text_list(options, "inboxLines", record.inbox_lines) &&
                  in.optional_text(options, "icon", top, record.icon) &&
                  in.optional_text(options, "largeIcon", top, record.large_icon) &&
                  in.optional_text(options, "iconColor", top, record.icon_color) &&
                  in.attachments(options, record.attachments);
  if (!ok) return fail(in.error);
  // When present, extra must be an object, and null is rejected; it is kept as nlohmann JSON.
  if (auto extra = options.find("extra")) {
    if (!extra->is_object()) {
      (void)in.mismatch("extra", "an object", *extra);
      return fail(in.error);
    }
    record.extra = extra->to_json();
  }
  // These flags are optional; an absent one keeps the record's default.
  if (!in.flag(options, "ongoing", top, record.ongoing) ||
      !in.flag(options, "autoCancel", top, record.auto_cancel) ||
      !in.flag(options, "silent", top, record.silent)) {
    return fail(in.error);
  }
  return record;
}

}  // namespace

Result<NotificationRecord> read_notification_record(const nlohmann::json& options) {
  auto document = json::Document::from_json(options);
  // A conversion failure is passed on with its own text, before any field is read.
  if (!document) return std::move(document).take_error();
  return read_record(document->root());
}

}  // namespace kavrin
