/*
 * Reads JSON text into a flat node tree and provides typed readers and error messages for it.
 * `Document::parse` drives the nlohmann SAX parser with a `TreeBuilder`. The builder appends each
 * value as a node in one vector and links it by index to the innermost open container, recording
 * its key when that container is an object. The `read_*` functions check a `Value`'s kind and
 * range and build errors through shared helpers, so messages keep one wording. `FieldSet` maps the
 * key and aliases of each field to its position and lists the accepted names when an unknown name
 * turns up.
 */
#include "context/json_reader.hpp"

#include <limits>
#include <nlohmann/json.hpp>

namespace kavrin::json {
namespace {

// Builds the flat tree from the parser's events. Open containers live on an
// explicit stack, so nesting costs heap, never call depth.
class TreeBuilder {
 public:
  // The referenced node vector must outlive the builder. A handler that returns false stops the
  // SAX parse, with the reason kept in error_.
  explicit TreeBuilder(std::vector<detail::Node>& nodes) : nodes_(nodes) {}

  // A default Node is null. Nodes are appended in document order, so a container always precedes
  // its children.
  bool null() { return add(detail::Node{}); }
  bool boolean(bool value) {
    detail::Node node{.kind = Kind::boolean};
    node.boolean = value;
    return add(std::move(node));
  }
  bool number_integer(std::int64_t value) {
    detail::Node node{.kind = Kind::integer};
    node.integer = value;
    return add(std::move(node));
  }
  bool number_unsigned(std::uint64_t value) {
    detail::Node node{.kind = Kind::unsigned_integer};
    node.unsigned_integer = value;
    return add(std::move(node));
  }
  // The raw number text from the parser is ignored; only the parsed double is kept.
  bool number_float(double value, const std::string&) {
    detail::Node node{.kind = Kind::floating};
    node.floating = value;
    return add(std::move(node));
  }
  bool string(std::string& value) {
    detail::Node node{.kind = Kind::string};
    node.text = std::move(value);
    return add(std::move(node));
  }
  bool binary(nlohmann::json::binary_t&) { return fail_with("binary values are not JSON"); }
  // The key waits here until the next value arrives; `add` then moves it into the parent's key
  // list at the same position as the child's index.
  bool key(std::string& value) {
    key_ = std::move(value);
    return true;
  }
  bool start_object(std::size_t) { return open(Kind::object); }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Kind::array); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    // Drop the library's "[json.exception.parse_error.101] " tag.
    std::string_view text = error.what();
    if (const auto end = text.find("] ");
        !text.empty() && text.front() == '[' && end != text.npos) {
      text.remove_prefix(end + 2);
    }
    return fail_with(std::string(text));
  }

  const std::string& error() const { return error_; }

 private:
  // Checking the size first keeps every index within uint32. `parent` is taken only after
  // push_back, because push_back may reallocate the vector. Arrays get children but no keys.
  bool add(detail::Node node) {
    if (nodes_.size() >= std::numeric_limits<std::uint32_t>::max())
      return fail_with("JSON text too large");
    const auto index = static_cast<std::uint32_t>(nodes_.size());
    nodes_.push_back(std::move(node));
    if (!open_.empty()) {
      auto& parent = nodes_[open_.back()];
      parent.children.push_back(index);
      if (parent.kind == Kind::object) parent.keys.push_back(std::move(key_));
    }
    return true;
  }
  // The container is first attached to its own parent and then becomes the innermost open one; a
  // failed add leaves the stack unchanged.
  bool open(Kind kind) {
    if (!add(detail::Node{.kind = kind})) return false;
    open_.push_back(static_cast<std::uint32_t>(nodes_.size() - 1));
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }
  bool fail_with(std::string text) {
    error_ = std::move(text);
    return false;
  }

  std::vector<detail::Node>& nodes_;
  std::vector<std::uint32_t> open_;
  std::string key_;
  std::string error_;
};

// Renders the text as a quoted, escaped JSON string. Invalid UTF-8 is replaced instead of
// throwing, so error messages can quote any input.
std::string quoted(std::string_view text) {
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

// Returns true for all three number kinds, which `number` then converts.
bool Value::is_number() const {
  const auto k = kind();
  return k == Kind::integer || k == Kind::unsigned_integer || k == Kind::floating;
}

// Any kind other than the two integer kinds reads the floating field, so callers check is_number
// first. Integers above 2^53 may lose precision.
double Value::number() const {
  switch (kind()) {
    case Kind::integer:
      return static_cast<double>(integer());
    case Kind::unsigned_integer:
      return static_cast<double>(unsigned_integer());
    default:
      return node().floating;
  }
}

// For example, integer -5 gives "integer `-5`", and the text ab gives "string \"ab\"".
std::string Value::unexpected() const {
  switch (kind()) {
    case Kind::null:
      return "null";
    case Kind::boolean:
      return boolean() ? "boolean `true`" : "boolean `false`";
    case Kind::integer:
      return "integer `" + std::to_string(integer()) + "`";
    case Kind::unsigned_integer:
      return "integer `" + std::to_string(unsigned_integer()) + "`";
    case Kind::floating:
      return "floating point `" + nlohmann::json(node().floating).dump() + "`";
    case Kind::string:
      return "string " + quoted(string());
    case Kind::array:
      return "sequence";
    case Kind::object:
      return "map";
  }
  return "value";
}

Result<Document> Document::parse(std::string_view text) {
  Document document;
  TreeBuilder builder(*document.nodes_);
  if (!nlohmann::json::sax_parse(text.begin(), text.end(), &builder)) return fail(builder.error());
  return document;
}

Error invalid_type(const Value& value, std::string_view expected) {
  return fail("invalid type: " + value.unexpected() + ", expected " + std::string(expected));
}

Error invalid_value(const Value& value, std::string_view expected) {
  return fail("invalid value: " + value.unexpected() + ", expected " + std::string(expected));
}

Error invalid_length(std::size_t length, std::string_view expected) {
  return fail("invalid length " + std::to_string(length) + ", expected " + std::string(expected));
}

Error missing_field(std::string_view key) {
  return fail("missing field `" + std::string(key) + "`");
}

Error duplicate_field(std::string_view key) {
  return fail("duplicate field `" + std::string(key) + "`");
}

// For example, {"a", "b"} gives "`a`, `b`", and an empty list gives an empty string.
std::string backquoted_list(const std::vector<std::string_view>& names) {
  std::string list;
  for (const auto name : names) {
    if (!list.empty()) list += ", ";
    list.append("`").append(name).append("`");
  }
  return list;
}

Result<bool> read_bool(const Value& value) {
  if (value.kind() != Kind::boolean) return invalid_type(value, "a boolean");
  return value.boolean();
}

Result<std::string> read_string(const Value& value) {
  if (!value.is_string()) return invalid_type(value, "a string");
  return std::string(value.string());
}

Result<double> read_f64(const Value& value) {
  if (!value.is_number()) return invalid_type(value, "f64");
  return value.number();
}

namespace {
// For u8, unsigned 300 or integer -1 give "invalid value: integer `300`, expected u8" or the same
// for -1. Any float, even 3.0, or a string is an invalid type. The sign is tested before the cast,
// so a negative value never wraps.
template <class T>
Result<T> read_unsigned(const Value& value, std::string_view name) {
  const auto max = std::numeric_limits<T>::max();
  switch (value.kind()) {
    case Kind::unsigned_integer:
      if (value.unsigned_integer() <= max) return static_cast<T>(value.unsigned_integer());
      return invalid_value(value, name);
    case Kind::integer:
      if (value.integer() >= 0 && static_cast<std::uint64_t>(value.integer()) <= max) {
        return static_cast<T>(value.integer());
      }
      return invalid_value(value, name);
    default:
      return invalid_type(value, name);
  }
}
}  // namespace

Result<std::uint32_t> read_u32(const Value& value) {
  return read_unsigned<std::uint32_t>(value, "u32");
}

Result<std::uint8_t> read_u8(const Value& value) {
  return read_unsigned<std::uint8_t>(value, "u8");
}

// Accepts either "name" or the one-key object {"name": null} and returns the index of the name in
// `words`, compared exactly. The name is matched before the value is checked, so {"bad": 1}
// reports an unknown variant, while {"name": 1} reports that null was expected.
Result<std::size_t> read_unit_variant(const Value& value,
                                      const std::vector<std::string_view>& words) {
  std::string_view word;
  if (value.is_string()) {
    word = value.string();
  } else if (value.is_object()) {
    if (value.size() != 1) return invalid_value(value, "map with a single key");
    word = value.key(0);
  } else {
    return invalid_type(value, "string or map");
  }
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] != word) continue;
    if (value.is_object() && !value.member(0).is_null())
      return invalid_type(value.member(0), "null");
    return i;
  }
  return fail("unknown variant `" + std::string(word) + "`, expected one of " +
              backquoted_list(words));
}

// Each field is reachable by up to three names, alias, key and alias_after, with empty ones
// skipped. names_ collects them in that order for error messages, and keys_ keeps one key per
// field.
FieldSet::FieldSet(std::vector<FieldKey> fields) {
  keys_.reserve(fields.size());
  for (std::size_t field = 0; field < fields.size(); ++field) {
    const auto& names = fields[field];
    keys_.push_back(names.key);
    for (const auto name : {names.alias, names.key, names.alias_after}) {
      if (name.empty()) continue;
      names_.push_back(name);
      by_name_.emplace(name, field);
    }
  }
}

// The result is the field's position in the constructor's list.
std::optional<std::size_t> FieldSet::find(std::string_view name) const {
  const auto found = by_name_.find(name);
  if (found == by_name_.end()) return std::nullopt;
  return found->second;
}

// The message lists every accepted name, aliases included, in construction order.
Error FieldSet::unknown_field(std::string_view name) const {
  return fail("unknown field `" + std::string(name) + "`, expected one of " +
              backquoted_list(names_));
}

}  // namespace kavrin::json
