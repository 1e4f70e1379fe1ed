// Frozen copy of src/context/url_pattern_constructor.hpp at c84fc29, made by fuzz/reference/freeze.sh.
// Splits a URL-pattern constructor string such as "https://*.example.com/*"
// into its component pattern strings.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "context/result.hpp"

namespace kavrin::reference::url_pattern {

// The components of a constructor string; absent means "not given".
struct PatternInit {
  std::optional<std::string> protocol, username, password, hostname, port, pathname, search, hash;
};

// Tokenizes leniently and splits at the component boundaries. A hostname
// given without a port leaves the port as the empty text.
Result<PatternInit> parse_constructor_string(std::string_view input);

}  // namespace kavrin::reference::url_pattern
