// A strict JSON reader for settings records and bridge messages. A DOM keeps
// one value per key, so a key given twice would go unseen; this reader parses
// the text through the SAX interface into a flat tree that keeps every member
// in order, duplicates included. Parsing, the tree and its conversion to a DOM
// are iterative; a text nested deeper than `max_depth` is refused while it is
// parsed, so that no DOM made from outside text is deep enough for the JSON
// library's recursive copy, comparison and serialisation to exhaust a stack.
//
// Also here: the typed value readers and error texts that every reader
// shares, the settings' and the bridge arguments' alike ("invalid type:
// string \"x\", expected a boolean", "unknown field `x`, expected one of
// ...", "duplicate field `x`", "missing field `x`").
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace kavrin::json {

enum class Kind : std::uint8_t {
  null,
  boolean,
  integer,
  unsigned_integer,
  floating,
  string,
  array,
  object
};

// The deepest nesting of arrays and objects that a document takes, the top-level
// value being level 1: far above anything a page, a manifest or a settings
// record sends, and the limit that JSON readers commonly set.
inline constexpr std::size_t max_depth = 128;

namespace detail {
inline constexpr std::uint32_t no_container = 0xFFFF'FFFF;
// Sixteen bytes a value: texts and container lists live in side tables, so a
// long array of numbers costs little more than its text.
struct Node {
  Kind kind = Kind::null;
  bool boolean = false;
  // A string's place in Tree::strings; a container's in containers, or
  // no_container while it is empty.
  std::uint32_t slot = 0;
  union {
    std::int64_t integer = 0;
    std::uint64_t unsigned_integer;
    double floating;
  };
};
struct Container {
  std::vector<std::uint32_t> children;  // array elements or member values
  std::vector<std::string> keys;        // member keys, parallel to children
};
struct Tree {
  std::vector<Node> nodes;  // the top-level value first
  std::vector<std::string> strings;
  std::vector<Container> containers;
};
}  // namespace detail

// A handle to one value of a Document; valid while the Document lives.
class Value {
 public:
  Kind kind() const { return node().kind; }
  bool is_null() const { return kind() == Kind::null; }
  bool is_string() const { return kind() == Kind::string; }
  bool is_array() const { return kind() == Kind::array; }
  bool is_object() const { return kind() == Kind::object; }
  bool is_number() const;

  // Each is false, 0 or empty for a value of another kind.
  bool boolean() const { return node().boolean; }
  std::int64_t integer() const { return kind() == Kind::integer ? node().integer : 0; }
  std::uint64_t unsigned_integer() const {
    return kind() == Kind::unsigned_integer ? node().unsigned_integer : 0;
  }
  double number() const;  // any of the three number kinds
  std::string_view string() const;

  // Elements of an array or members of an object; 0 for anything else.
  std::size_t size() const;
  Value element(std::size_t i) const { return Value(tree_, container().children[i]); }
  std::string_view key(std::size_t i) const { return container().keys[i]; }
  Value member(std::size_t i) const { return element(i); }
  // The member named `key` (its last, if repeated) of an object.
  std::optional<Value> find(std::string_view key) const;

  // The value as an error text names it: "string \"x\"", "integer `5`",
  // "floating point `1.5`", "boolean `true`", "null", "sequence", "map".
  std::string unexpected() const;

  // The value as a DOM, where a repeated key keeps its last value.
  nlohmann::json to_json() const;

 private:
  friend class Document;
  Value(const detail::Tree* tree, std::uint32_t index) : tree_(tree), index_(index) {}
  const detail::Node& node() const { return tree_->nodes[index_]; }
  const detail::Container& container() const { return tree_->containers[node().slot]; }

  const detail::Tree* tree_;
  std::uint32_t index_;
};

// Decides, for an object about to be read, whether a key repeated in it is an
// error. `depth` is 0 for the top-level value; `key` names the member that
// holds the object (empty in an array), `index` is its place in an array.
using DuplicateKeyPolicy =
    std::function<bool(std::size_t depth, std::string_view key, std::size_t index)>;

class Document {
 public:
  // Refuses empty, truncated and malformed text and ill-formed UTF-8 with
  // the parser's message, for example "parse error at line 1, column 1: ...",
  // at the first repeated key in an object that `refuse_duplicates` picks,
  // "duplicate field `key`", and at the first array or object past
  // `max_depth`, "nesting deeper than 128 levels at line 1, column 129".
  static Result<Document> parse(std::string_view text,
                                const DuplicateKeyPolicy& refuse_duplicates = {});

  // The document of a value already parsed, where no key can repeat: the
  // same as parsing its text, without writing the text first (a value nested
  // past `max_depth` is refused with "nesting deeper than 128 levels").
  static Result<Document> from_json(const nlohmann::json& value);

  Value root() const { return Value(tree_.get(), 0); }

 private:
  Document() : tree_(std::make_unique<detail::Tree>()) {}
  // Behind a pointer so that Values stay valid when the Document moves.
  std::unique_ptr<detail::Tree> tree_;
};

// "invalid type: " + value.unexpected() + ", expected " + expected.
Error invalid_type(const Value& value, std::string_view expected);
// "invalid value: " + value.unexpected() + ", expected " + expected.
Error invalid_value(const Value& value, std::string_view expected);
// "invalid length " + length + ", expected " + expected.
Error invalid_length(std::size_t length, std::string_view expected);
Error missing_field(std::string_view key);    // "missing field `key`"
Error duplicate_field(std::string_view key);  // "duplicate field `key`"
// "`a`, `b`, `c`": the list that follows "expected one of ".
std::string backquoted_list(const std::vector<std::string_view>& names);

// One value as a T, or the text of what it is instead ("invalid type: string
// \"x\", expected u32", "invalid value: integer `-1`, expected u32"). T is
// bool ("a boolean"), std::string ("a string"), an integer type, whose range
// is checked ("u8", "i32", "u64"...), float or double ("f32", "f64"), or a
// std::vector of one of them ("a sequence").
template <class T>
struct Reader;

template <class T>
Result<T> read(const Value& value) {
  return Reader<T>::read(value);
}

template <>
struct Reader<bool> {
  static Result<bool> read(const Value& value);
};

template <>
struct Reader<std::string> {
  static Result<std::string> read(const Value& value);
};

template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) struct Reader<T> {
  static Result<T> read(const Value& value) {
    static const std::string name =
        (std::is_signed_v<T> ? "i" : "u") + std::to_string(sizeof(T) * 8);
    switch (value.kind()) {
      case Kind::unsigned_integer: {
        const auto number = value.unsigned_integer();
        if (std::in_range<T>(number)) return static_cast<T>(number);
        return invalid_value(value, name);
      }
      case Kind::integer: {
        const auto number = value.integer();
        if (std::in_range<T>(number)) return static_cast<T>(number);
        return invalid_value(value, name);
      }
      default:
        return invalid_type(value, name);
    }
  }
};

template <class T>
requires std::is_floating_point_v<T>
struct Reader<T> {
  static Result<T> read(const Value& value) {
    if (!value.is_number()) return invalid_type(value, sizeof(T) == 4 ? "f32" : "f64");
    return static_cast<T>(value.number());
  }
};

template <class T>
struct Reader<std::vector<T>> {
  static Result<std::vector<T>> read(const Value& value) {
    if (!value.is_array()) return invalid_type(value, "a sequence");
    std::vector<T> items;
    items.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
      auto item = Reader<T>::read(value.element(i));
      if (!item) return std::move(item).take_error();
      items.push_back(std::move(item).value());
    }
    return items;
  }
};

// A word out of `words`, given as a text ("suspend") or as an object with that
// single key and a null value ({"suspend": null}); returns its index.
Result<std::size_t> read_unit_variant(const Value& value,
                                      const std::vector<std::string_view>& words);

// The fields of a record and the names under which a reader accepts them.
struct FieldKey {
  std::string_view key;               // the field's own name, used in "duplicate field"
  std::string_view alias = {};        // also accepted; listed before the key
  std::string_view alias_after = {};  // also accepted; listed after the key
};

class FieldSet {
 public:
  explicit FieldSet(std::vector<FieldKey> fields);

  std::size_t size() const { return keys_.size(); }
  std::string_view key(std::size_t field) const { return keys_[field]; }
  // The field that `name` (a key or an alias, case-sensitive) names.
  std::optional<std::size_t> find(std::string_view name) const;
  // "unknown field `name`, expected one of " + every accepted name.
  Error unknown_field(std::string_view name) const;

 private:
  std::vector<std::string_view> keys_;
  std::vector<std::string_view> names_;  // in the order of the message
  std::unordered_map<std::string_view, std::size_t> by_name_;
};

enum class UnknownFields { refuse, ignore };

// Reads the members of an object in their order: an unknown name is refused
// or skipped as `unknown` says, a field named twice (under any of its names)
// is refused, and `read_field(field, value)` reads the rest. The first error
// ends the reading. `value` must be an object.
template <class ReadField>
Result<void> read_members(const Value& object, const FieldSet& fields, UnknownFields unknown,
                          ReadField&& read_field) {
  std::vector<bool> seen(fields.size());
  for (std::size_t i = 0; i < object.size(); ++i) {
    const auto field = fields.find(object.key(i));
    if (!field) {
      if (unknown == UnknownFields::refuse) return fields.unknown_field(object.key(i));
      continue;
    }
    if (seen[*field]) return duplicate_field(fields.key(*field));
    seen[*field] = true;
    if (auto read = read_field(*field, object.member(i)); !read)
      return std::move(read).take_error();
  }
  return {};
}

// A record that JSON gives in either of two forms: an object of named members,
// or an array of exactly its fields, in their order.
// Reads the fields of `value` with `read_field(field, value)`: the members of
// an object as read_members does (names it does not know are skipped), or
// each element of an array of fields.size() elements. Any other value is
// refused as "invalid type: ..., expected " + `expected`; an array of another
// length as "invalid length ..., expected " + `expected_array`.
template <class ReadField>
Result<void> read_record(const Value& value, const FieldSet& fields, std::string_view expected,
                         std::string_view expected_array, ReadField&& read_field) {
  if (value.is_object()) return read_members(value, fields, UnknownFields::ignore, read_field);
  if (!value.is_array()) return invalid_type(value, expected);
  if (value.size() != fields.size()) return invalid_length(value.size(), expected_array);
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (auto read = read_field(i, value.element(i)); !read) return std::move(read).take_error();
  return {};
}

}  // namespace kavrin::json
