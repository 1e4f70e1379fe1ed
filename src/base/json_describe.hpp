// How the JSON readers name a value they did not expect, for a DOM value. Its
// own header, apart from json_reader.hpp, for code that reads a DOM and has
// its own `json` name. The words are those of json::describe_value.
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

namespace kavrin {

// "null", "boolean `true`", "integer `5`", "floating point `1.5`",
// "string \"x\"", "sequence", "map"; a binary value, which no JSON text
// gives, is "bytes".
std::string describe_json_value(const nlohmann::json& value);

}  // namespace kavrin
