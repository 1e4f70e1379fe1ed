/*
 * Checks the Z85 encoder and the invoke-key helpers. The encoder is tested on fixed byte groups.
 * make_invoke_key must give 20 alphabet characters that decode as four groups of at most 32 bits,
 * and a new key on each of 64 calls. same_invoke_key must refuse any one changed character and any
 * difference in length.
 */
#include "main/app/bridge/invoke_key.hpp"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string_view>

namespace kavrin {
namespace {

// The position of each character is its base-85 digit value, and the key test decodes groups by
// looking characters up here, so it relies on this order.
constexpr std::string_view alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

TEST(Z85, EncodesThePublishedVector) {
  const std::array<std::uint8_t, 8> bytes{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(z85_encode(bytes), "HelloWorld");
}

// Each 4-byte group becomes five digits, most significant first; all-zero and all-one groups are
// the two ends of the range.
TEST(Z85, BoundaryGroupsAreBigEndian) {
  EXPECT_EQ(z85_encode(std::array<std::uint8_t, 4>{0, 0, 0, 0}), "00000");
  EXPECT_EQ(z85_encode(std::array<std::uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}), "%nSc0");
  // Only the last byte set: the least significant digit moves.
  EXPECT_EQ(z85_encode(std::array<std::uint8_t, 4>{0, 0, 0, 1}), "00001");
}

TEST(InvokeKey, IsTwentyAlphabetCharactersEachGroupFourBytes) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    const std::string key = make_invoke_key();
    ASSERT_EQ(key.size(), 20u);
    // Each 5 characters hold one group, so 20 characters make four groups of four bytes.
    for (std::size_t g = 0; g < 20; g += 5) {
      std::uint64_t value = 0;
      for (char c : key.substr(g, 5)) {
        ASSERT_NE(alphabet.find(c), std::string_view::npos) << key;
        // Horner step, for example "00001" gives 1. Five digits can reach 85^5 - 1 =
        // 4,437,053,124, which is above 2^32 - 1, so the bound check below has something to catch.
        value = value * 85 + alphabet.find(c);
      }
      // A group above 32 bits cannot have come from 4 bytes.
      EXPECT_LE(value, 0xFFFFFFFFull) << key;
    }
    seen.insert(key);
  }
  EXPECT_EQ(seen.size(), 64u);  // a fresh key every time
}

TEST(InvokeKey, ComparisonSeesEveryByteAndTheLength) {
  const std::string key = make_invoke_key();
  EXPECT_TRUE(same_invoke_key(key, key));
  EXPECT_TRUE(same_invoke_key("", ""));
  for (std::size_t at = 0; at < key.size(); ++at) {
    std::string wrong = key;
    // Swapping in another alphabet character keeps the length and changes only the character at
    // position at.
    wrong[at] = wrong[at] == '0' ? '1' : '0';
    EXPECT_FALSE(same_invoke_key(wrong, key)) << at;
  }
  // A prefix or an extension must fail too, so the comparison cannot stop at the end of the
  // shorter string.
  EXPECT_FALSE(same_invoke_key(key.substr(0, 19), key));
  EXPECT_FALSE(same_invoke_key(key + "0", key));
  EXPECT_FALSE(same_invoke_key("", key));
}

}  // namespace
}  // namespace kavrin
