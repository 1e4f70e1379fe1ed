// The host parser of the URL standard: domains, IPv4 in all of its number
// forms, bracketed IPv6, and the opaque hosts of non-special schemes.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace kavrin {

// Parses `input` (still percent-encoded, brackets included) and returns the
// host as it serialises: a lower-case domain, "a.b.c.d", "[v6::compressed]"
// or, when `special` is false, a percent-encoded opaque host. Domains go
// through the domain-to-ASCII step first (context/url_idna.hpp).
Result<std::string> parse_host(std::string_view input, bool special);

}  // namespace kavrin
