// Standard Base64 (RFC 4648 alphabet, with padding). The decoder is strict:
// padding must be canonical and the unused bits of the last symbol zero, and
// each refusal carries the exact text the page sees.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace kavrin {

// Encodes bytes (held in a string) with "=" padding.
std::string base64_encode(std::string_view bytes);

// Decodes to bytes. The refusals, checked in this order:
//   "Invalid symbol <byte>, offset <index>."  a byte outside the alphabet, or
//                                             data after padding began
//   "Invalid input length: <symbols>"          a lone symbol in the last group
//   "Invalid last symbol <byte>, offset <index>."  unused bits not zero
//   "Invalid padding"                          missing or surplus "="
Result<std::string> base64_decode(std::string_view text);

}  // namespace kavrin
