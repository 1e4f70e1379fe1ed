// Splits a URL-pattern constructor string such as "https://*.example.com/*"
// into its component pattern strings.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace kavrin::url_pattern {

// The components of a constructor string; absent means "not given".
struct PatternInit {
  std::optional<std::string> protocol, username, password, hostname, port, pathname, search, hash;
};

// Tokenizes leniently and splits at the component boundaries. A hostname
// given without a port leaves the port as the empty text.
Result<PatternInit> parse_constructor_string(std::string_view input);

}  // namespace kavrin::url_pattern
