// The decimal u32 texts of the bridge (callback ids, channel ids): digits with
// an optional leading "+", at least one digit, below 2^32.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kavrin {

inline std::optional<std::uint32_t> parse_decimal_u32(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + std::uint64_t(c - '0');
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// Visible ASCII (space to "~") and tab: what a header value may hold to count
// as text.
inline bool is_visible_ascii(std::string_view text) {
  for (unsigned char c : text)
    if ((c < 0x20 || c > 0x7E) && c != '\t') return false;
  return true;
}

}  // namespace kavrin
