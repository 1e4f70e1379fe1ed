// A record that JSON gives in either of two forms: an object of named members,
// or an array of exactly its fields, in their order.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/json_reader.hpp"

namespace kavrin::json {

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
