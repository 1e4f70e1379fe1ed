/*
 * Checks the UTF-8 helpers: lossy decoding under three replacement rules, strict validation, and
 * conversion to and from UTF-16. Expected outputs are written with the letter R for each U+FFFD,
 * and replaced expands them before any comparison.
 */
#include "base/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kavrin {
namespace {

// U+FFFD, and "R" stands for it in the tables below.
std::string replaced(std::string_view pattern) {
  std::string out;
  // Each R becomes the three-byte UTF-8 form of U+FFFD and every other byte is copied as is, so an
  // expected string can never contain a literal R.
  for (char c : pattern) out += c == 'R' ? std::string("\xEF\xBF\xBD") : std::string(1, c);
  return out;
}

TEST(Utf8, LossyDecodingReplacesAsEachRuleCounts) {
  // Each row holds one input and its expected output under each rule. The rules differ only in how
  // many replacements an ill-formed run gets: the two-byte truncated input gives RR under
  // each_byte and R under the other rules. The overlong and surrogate inputs give one R per byte
  // under maximal_subpart but a single R under whole_sequence. The five-byte form gives five under
  // every rule, so no rule groups the bytes after that lead byte.
  struct Case {
    std::string_view in;
    std::string_view maximal_subpart, each_byte, whole_sequence;
  };
  const Case cases[] = {
      {"plain", "plain", "plain", "plain"},
      {"a\xFFz", "aRz", "aRz", "aRz"},            // stray byte
      {"\x80\xBF", "RR", "RR", "RR"},             // lone continuation bytes
      {"\xE2\x82", "R", "RR", "R"},               // truncated
      {"\xE2\x82z", "Rz", "RRz", "Rz"},           // cut short by a letter
      {"\xC0\xAF", "RR", "RR", "R"},              // overlong
      {"\xED\xA0\x80", "RRR", "RRR", "R"},        // a surrogate
      {"\xF4\x90\x80\x80", "RRRR", "RRRR", "R"},  // past U+10FFFF
      {"\xF0\x90\x80"
       "A",
       "RA", "RRRA", "RA"},                                 // four bytes cut short
      {"\xF8\x88\x80\x80\x80", "RRRRR", "RRRRR", "RRRRR"},  // a five-byte form
  };
  for (const Case& c : cases) {
    // The raw input is streamed after each check so a failing row shows which case broke.
    EXPECT_EQ(utf8_lossy(c.in, Utf8Replacement::maximal_subpart), replaced(c.maximal_subpart))
        << c.in;
    EXPECT_EQ(utf8_lossy(c.in, Utf8Replacement::each_byte), replaced(c.each_byte)) << c.in;
    EXPECT_EQ(utf8_lossy(c.in, Utf8Replacement::whole_sequence), replaced(c.whole_sequence))
        << c.in;
  }
}

TEST(Utf8, ValidTextPassesEveryRuleUnchanged) {
  // Every valid text, the empty one included, must be accepted and come back byte for byte under
  // every rule.
  for (std::string_view text : {"", "\xD0\x9A\xD0\xB0", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                "\xF4\x8F\xBF\xBF", "\xEE\x80\x80"}) {
    EXPECT_TRUE(is_valid_utf8(text)) << text;
    for (auto rule : {Utf8Replacement::maximal_subpart, Utf8Replacement::each_byte,
                      Utf8Replacement::whole_sequence})
      EXPECT_EQ(utf8_lossy(text, rule), text) << text;
  }
}

TEST(Utf8, StrictValidationRefusesEveryIllFormedSequence) {
  // A single ill-formed sequence rejects the whole text, even after a valid prefix such as "ok" or
  // when an ASCII character cuts a sequence short.
  for (std::string_view text :
       {"\xFF", "\x80", "\xC0\x80", "\xE0\x9F\xBF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
        "\xF0\x9F\x98", "ok\xE2\x82", "\xC3(", "\xF5\x80\x80\x80"}) {
    EXPECT_FALSE(is_valid_utf8(text)) << text;
  }
}

TEST(Utf8, Utf16ConversionPairsSurrogatesAndReplacesUnpairedOnes) {
  EXPECT_EQ(utf8_to_utf16("K\xD0\xAF\xF0\x9F\x98\x80", Utf8Replacement::whole_sequence),
            u"K\u042F\U0001F600");
  // utf8_to_utf16 follows the same rule as utf8_lossy: one replacement under whole_sequence, three
  // under maximal_subpart, and the "!" survives both.
  EXPECT_EQ(utf8_to_utf16("\xED\xA0\x80!", Utf8Replacement::whole_sequence), u"\uFFFD!");
  EXPECT_EQ(utf8_to_utf16("\xED\xA0\x80!", Utf8Replacement::maximal_subpart),
            u"\uFFFD\uFFFD\uFFFD!");

  EXPECT_EQ(utf16_to_utf8(u"K\u042F\U0001F600"), "K\xD0\xAF\xF0\x9F\x98\x80");
  // utf16_to_utf8 takes no rule. A high surrogate followed by a letter becomes one replacement and
  // the letter is kept. A low surrogate placed before a high one pairs with nothing, so each unit
  // gets its own replacement.
  const std::u16string high_alone{char16_t(0xD83D), u'a'};
  const std::u16string low_first{char16_t(0xDE00), char16_t(0xD83D)};
  EXPECT_EQ(utf16_to_utf8(high_alone), replaced("Ra"));
  EXPECT_EQ(utf16_to_utf8(low_first), replaced("RR"));
}

}  // namespace
}  // namespace kavrin
