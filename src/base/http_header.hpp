// What HTTP allows in a header field: names are tokens, values hold no
// control bytes but tab.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kavrin {

// Header pairs in the order they come or are sent; a name may repeat.
using HeaderList = std::vector<std::pair<std::string, std::string>>;

bool is_valid_header_name(std::string_view name);
bool is_valid_header_value(std::string_view value);

// The value of the first header called `name` in a list of (name, value)
// pairs, or null; names compare without regard to ASCII case.
const std::string* find_header(std::span<const std::pair<std::string, std::string>> headers,
                               std::string_view name);

}  // namespace kavrin
