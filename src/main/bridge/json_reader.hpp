// A JSON reader over nlohmann's SAX interface, for readers that must see
// duplicate keys (which a DOM parse silently merges) and that report errors
// as text rather than by exception.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "context/result.hpp"

namespace kavrin {

// Decides, for an object about to be read, whether a repeated key in it is an
// error. `depth` is 0 for the top-level value; `key` is the member name that
// holds the object (empty in an array), `index` its place in an array.
using DuplicateKeyPolicy =
    std::function<bool(std::size_t depth, std::string_view key, std::size_t index)>;

// Parses `text`. Errors: the reader's syntax message, or
// "duplicate field `<key>`" where the policy refuses a repeated key.
Result<nlohmann::json> read_json(std::string_view text, const DuplicateKeyPolicy& policy = {});

}  // namespace kavrin
