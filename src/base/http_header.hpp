// What HTTP allows in a header field: names are tokens, values hold no
// control bytes but tab.
#pragma once

#include <string_view>

namespace kavrin {

bool is_valid_header_name(std::string_view name);
bool is_valid_header_value(std::string_view value);

}  // namespace kavrin
