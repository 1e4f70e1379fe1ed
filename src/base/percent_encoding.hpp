// Percent-encoding and decoding of URL parts, with the encode sets of the URL
// standard and room for sets of one's own.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kavrin {

// A set of bytes to percent-encode. Bytes above 0x7F are always encoded (they
// are never part of any set's "leave alone" range), which also makes the
// encoding of invalid UTF-8 well defined: each stray byte becomes "%XX".
class PercentEncodeSet {
 public:
  constexpr bool contains(unsigned char c) const { return (bits_[c >> 6] >> (c & 63)) & 1; }

  // This set plus every byte of `chars`.
  constexpr PercentEncodeSet with(std::string_view chars) const {
    PercentEncodeSet out = *this;
    for (char c : chars) out.add(static_cast<unsigned char>(c));
    return out;
  }

  // Controls 0x00-0x1F, and everything above 0x7E.
  static constexpr PercentEncodeSet c0_control() {
    PercentEncodeSet out;
    for (int c = 0; c < 0x20; ++c) out.add(static_cast<unsigned char>(c));
    for (int c = 0x7F; c < 0x100; ++c) out.add(static_cast<unsigned char>(c));
    return out;
  }

 private:
  constexpr void add(unsigned char c) { bits_[c >> 6] |= std::uint64_t{1} << (c & 63); }
  std::array<std::uint64_t, 4> bits_{};
};

inline constexpr PercentEncodeSet c0_control_set = PercentEncodeSet::c0_control();
inline constexpr PercentEncodeSet fragment_set = c0_control_set.with(" \"<>`");
inline constexpr PercentEncodeSet query_set = c0_control_set.with(" \"#<>");
inline constexpr PercentEncodeSet special_query_set = query_set.with("'");
inline constexpr PercentEncodeSet path_set = query_set.with("?^`{}");
inline constexpr PercentEncodeSet userinfo_set = path_set.with("/:;=@[\\]|");
inline constexpr PercentEncodeSet component_set = userinfo_set.with("$%&+,");
inline constexpr PercentEncodeSet form_urlencoded_set = component_set.with("!'()~");

// Appends `bytes` to `out`, each byte of `set` written as "%XX" (upper-case hex).
void percent_encode_append(std::string& out, std::string_view bytes, const PercentEncodeSet& set);
std::string percent_encode(std::string_view bytes, const PercentEncodeSet& set);

// Replaces each "%XX" (either case of hex) by its byte; a "%" not followed by
// two hex digits stays as it is. The result is bytes, not necessarily UTF-8.
std::string percent_decode(std::string_view text);

}  // namespace kavrin
