/*
 * Makes the per-process bridge key from 16 random bytes encoded as Z85, and compares a given key
 * against it. The comparison reads every byte of equal-length texts regardless of where they
 * differ.
 */
#include "main/app/bridge/invoke_key.hpp"

#include <array>
#include <cassert>
#include <string_view>

#include "platform/random.hpp"

namespace kavrin {

namespace {
constexpr std::string_view z85_alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
}

std::string z85_encode(std::span<const std::uint8_t> bytes) {
  assert(bytes.size() % 4 == 0);
  std::string out;
  out.reserve(bytes.size() / 4 * 5);
  // Each 4-byte group is read big-endian. Five digits are filled from the end by repeated division
  // by 85, and 85^5 exceeds 2^32, so five always suffice. For example, bytes 0,0,0,85 give value
  // 85, digits 0,0,0,1,0, and the text "00010".
  for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
    std::uint32_t value = std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 |
                          std::uint32_t(bytes[at + 2]) << 8 | std::uint32_t(bytes[at + 3]);
    char digits[5];
    for (int i = 4; i >= 0; --i) {
      digits[i] = z85_alphabet[value % 85];
      value /= 85;
    }
    out.append(digits, 5);
  }
  return out;
}

std::string make_invoke_key() {
  // 16 bytes make four groups, so the key has 20 characters.
  std::array<std::uint8_t, 16> bytes{};
  platform::fill_random(bytes);
  return z85_encode(bytes);
}

bool same_invoke_key(std::string_view given, std::string_view key) {
  // Only the length check exits early.
  if (given.size() != key.size()) return false;
  // Every byte pair is read and folded in: the volatile accumulator keeps the
  // compiler from turning the loop into an early-exit comparison.
  volatile unsigned char diff = 0;
  for (std::size_t i = 0; i < key.size(); ++i) {
    // The OR of the XORs stays zero only if every byte pair matches.
    diff = diff | static_cast<unsigned char>(given[i] ^ key[i]);
  }
  return diff == 0;
}

}  // namespace kavrin
