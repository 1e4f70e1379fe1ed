// The URL standard's domain-to-ASCII step: UTS #46 processing with
// CheckBidi and CheckJoiners on, and CheckHyphens, the STD3 rules,
// transitional processing and the DNS length check off.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace kavrin {

// Takes a percent-decoded domain (UTF-8) and returns it in ASCII: a label
// that is ASCII and not an "xn--" label is only lower-cased, any other label
// is mapped, checked and Punycode-encoded by the system's IDNA library
// (libidn2; IdnToAscii on Windows). Fails on invalid UTF-8, a label that the
// library refuses, and a domain that maps to nothing.
Result<std::string> domain_to_ascii(std::string_view domain);

}  // namespace kavrin
