// The JSON form of WindowSettings. An object is read key by key (camelCase
// keys, kebab-case aliases, unknown and repeated keys refused); an array is
// read as the values of the fields in their order. Absent keys take the
// defaults of WindowSettings.
#pragma once

#include <string_view>

#include "base/json_reader.hpp"
#include "base/result.hpp"
#include "context/window_settings.hpp"

namespace kavrin {

// From JSON text, so that a key given twice is seen; malformed text,
// ill-formed UTF-8 and any nesting depth give an error text.
Result<WindowSettings> read_window_settings(std::string_view json_text);

// From a value of an already parsed document.
Result<WindowSettings> read_window_settings(const json::Value& value);

}  // namespace kavrin
