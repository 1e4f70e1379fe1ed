/*
 * Tests the window-pattern compiler and matcher. compile_window_pattern turns glob text into
 * tokens (literals, sets, single and recursive wildcards) or into an error that names a character
 * position. label_matches checks a compiled pattern against a whole window label. The compiled
 * helper turns a failed compile into a non-fatal failure, so one bad row does not stop a whole
 * table.
 */
#include "base/window_pattern.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kavrin {
namespace {

using Kind = WindowPatternToken::Kind;

WindowPattern compiled(std::string_view text) {
  Result<WindowPattern> pattern = compile_window_pattern(text);
  // EXPECT is used rather than ASSERT, so the test goes on with a default-constructed pattern;
  // error() is read only when ok() is false.
  EXPECT_TRUE(pattern.ok()) << text << ": " << (pattern.ok() ? "" : pattern.error());
  return pattern.ok() ? *pattern : WindowPattern{};
}

TEST(WindowPattern, MainIsFourLiteralsAndCompilesToEqualIndependentCopies) {
  const WindowPattern first = compiled("main");
  ASSERT_EQ(first.tokens.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(first.tokens[i].kind, Kind::literal);
    // Each literal token holds a code point; for these ASCII letters that is the char value
    // widened to char32_t.
    EXPECT_EQ(first.tokens[i].literal, char32_t(std::string_view("main")[i]));
  }
  EXPECT_TRUE(first.literal_only);
  const WindowPattern second = compiled("main");
  EXPECT_EQ(first, second);
  // The two patterns are equal but use distinct token storage, so each compile owns its own token
  // vector.
  EXPECT_NE(first.tokens.data(), second.tokens.data());
}

TEST(WindowPattern, ReadsSetsFromTheirStart) {
  struct Case {
    std::string_view text;
    Kind kind;
    std::vector<CharSpecifier> set;
  };
  // Sets are read from their opening bracket. A ']' right after "[" or "[!" is a member, and a '-'
  // at the end or right after a range is a literal. '!' negates only in first place, so "[!!]"
  // excludes '!'. Range members carry true in the third field. Non-ASCII endpoints are stored as
  // code points.
  const Case cases[] = {
      {"[]]", Kind::any_of, {{U']', U']', false}}},
      {"[!]]", Kind::none_of, {{U']', U']', false}}},
      {"[]a]", Kind::any_of, {{U']', U']', false}, {U'a', U'a', false}}},
      {"[a-c]", Kind::any_of, {{U'a', U'c', true}}},
      {"[a-]", Kind::any_of, {{U'a', U'a', false}, {U'-', U'-', false}}},
      {"[!a-c-e]", Kind::none_of, {{U'a', U'c', true}, {U'-', U'-', false}, {U'e', U'e', false}}},
      {"[!!]", Kind::none_of, {{U'!', U'!', false}}},
      {"[а-я]", Kind::any_of, {{U'а', U'я', true}}},
  };
  for (const Case& c : cases) {
    const WindowPattern pattern = compiled(c.text);
    ASSERT_EQ(pattern.tokens.size(), 1u) << c.text;
    EXPECT_EQ(pattern.tokens[0].kind, c.kind) << c.text;
    EXPECT_EQ(pattern.tokens[0].set, c.set) << c.text;
    EXPECT_FALSE(pattern.literal_only);
  }
  // The separator after "**" belongs to it.
  const WindowPattern recursive = compiled("a/**/b");
  ASSERT_EQ(recursive.tokens.size(), 4u);
  EXPECT_EQ(recursive.tokens[2].kind, Kind::any_recursive_sequence);
  EXPECT_EQ(recursive.tokens[3].literal, U'b');
}

TEST(WindowPattern, ErrorsNameTheirPositionInCharacters) {
  constexpr std::string_view range = "invalid range pattern";
  constexpr std::string_view stars = "wildcards are either regular `*` or recursive `**`";
  constexpr std::string_view component = "recursive wildcards must form a single path component";
  struct Case {
    std::string_view text;
    std::string_view message;
    std::size_t position;
  };
  // Positions count code points, not bytes, so "éé[" reports 2. An unclosed set points at its '['.
  // In "x[!]]y[" the complete first set is passed over and 6 is the last bracket. A run of stars
  // reports its third star. A "**" joined to other text points at a neighbour: the character
  // before it when text precedes the stars ("[ab]**" gives 3, the ']'), otherwise the character
  // after ("**a" gives 2).
  const Case cases[] = {
      {"[", range, 0},
      {"[a", range, 0},
      {"[]", range, 0},
      {"ab[cd", range, 2},
      {"[!]", range, 0},
      {"[!a", range, 0},
      {"[!ab", range, 0},
      {"x[!]]y[", range, 6},
      {"éé[", range, 2},
      {"***", stars, 2},
      {"a/****", stars, 4},
      {"ж***", stars, 3},
      {"a**", component, 0},
      {"**a", component, 2},
      {"x/**y", component, 4},
      {"é**/", component, 0},
      {"[ab]**", component, 3},
      {"ma\xff"
       "in",
       "invalid UTF-8", 2},
      {"\xc0\xaf", "invalid UTF-8", 0},       // overlong "/"
      {"a\xed\xa0\x80", "invalid UTF-8", 1},  // a surrogate
      {"\xe2\x82", "invalid UTF-8", 0},       // cut short
  };
  for (const Case& c : cases) {
    const Result<WindowPattern> pattern = compile_window_pattern(c.text);
    ASSERT_FALSE(pattern.ok()) << c.text;
    EXPECT_EQ(pattern.error(),
              std::string(c.message) + " at position " + std::to_string(c.position))
        << c.text;
  }
}

TEST(WindowPattern, MatchesWholeLabels) {
  struct Case {
    std::string_view pattern;
    std::string_view label;
    bool matches;
  };
  const Case cases[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "MAIN", false},
      {"main", "main ", false},
      {"main", "main1", false},
      {"main", "mai", false},
      {"main", "", false},
      {"", "", true},
      {"", "a", false},
      // "/" and "\" are the same separator, in literals and in single set members.
      {"a/b", "a\\b", true},
      {"a\\b", "a/b", true},
      {"[/]", "\\", true},
      {"[.-0]", "/", true},
      {"[.-0]", "\\", false},  // ranges compare code points
      {"?", "é", true},
      {"?", "", false},
      {"??", "é", false},
      {"*", "", true},
      {"*", "a/b", true},
      {"m*n", "main", true},
      {"m*n", "mainx", false},
      {"*.txt", "a/b.txt", true},
      {"[a-c]x", "bx", true},
      {"[a-c]x", "dx", false},
      {"[!a-c]x", "dx", true},
      {"[!a-c]x", "bx", false},
      {"[]]", "]", true},
      {"[c-a]", "b", false},
      {"[A-Z]", "a", false},
      {"[а-я]", "ж", true},
      {"**", "", true},
      {"**", "a/b/c", true},
      {"**/c", "c", true},
      {"**/c", "a/b/c", true},
      {"**/c", "ab\\c", true},
      {"**/c", "a/bc", false},
      {"**/c", "xc", false},
      {"a/**/b", "a/b", true},
      {"a/**/b", "a/x\\y/b", true},
      {"a/**/b", "a/xb", false},
      {"a/**", "a/", true},
      {"a/**", "a/x/y", true},
      {"a/**", "a", false},
      {"**/*", "x", true},
      {"*", "\xff", false},
      {"main", "ma\xffn", false},
      {"m?in",
       "m\xc3"
       "in",
       false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(label_matches(compiled(c.pattern), c.label), c.matches)
        << '"' << c.pattern << "\" against \"" << c.label << '"';
  }
}

TEST(WindowPattern, LongAndStarHeavyInputStayCheap) {
  const std::string long_label(100'000, 'a');
  std::string near_miss = long_label;
  near_miss.back() = 'b';

  // Backtracking would try about n^7 splits here; a single pass does not.
  EXPECT_FALSE(label_matches(compiled("*a*a*a*a*a*a*a*b"), long_label));
  EXPECT_TRUE(label_matches(compiled("*a*a*a*a*a*a*a*b"), near_miss));
  // The 50,000 separators followed by 'a' give the three recursive wildcards many places to split,
  // and the answer must still come back quickly.
  EXPECT_FALSE(label_matches(compiled("**/a/**/a/**/b"), std::string(50'000, '/') + "a"));

  const WindowPattern literal = compiled(long_label);
  // A pattern made only of literals is flagged literal_only. A difference in the last of 100,000
  // characters, or a much shorter label, is rejected.
  EXPECT_TRUE(literal.literal_only);
  EXPECT_TRUE(label_matches(literal, long_label));
  EXPECT_FALSE(label_matches(literal, near_miss));
  EXPECT_FALSE(label_matches(literal, "main"));

  // 100,000 '?' tokens match a label of exactly that many code points.
  EXPECT_TRUE(label_matches(compiled(std::string(100'000, '?')), long_label));
  std::string many_stars;
  for (int i = 0; i < 50'000; ++i) many_stars += "*a";
  // Each "*a" pair needs its own 'a', so the 50,000 pairs need at least 50,000 of them; both
  // shorter labels fail.
  EXPECT_FALSE(label_matches(compiled(many_stars), "aaaa"));
  EXPECT_FALSE(label_matches(compiled(many_stars), std::string(5'000, 'a')));
  EXPECT_TRUE(label_matches(compiled("*a*a*a*a*a*a*a*b"), "ab" + long_label + "ab"));

  // Both a run of stars and a run of unclosed brackets of this length fail to compile.
  EXPECT_FALSE(compile_window_pattern(std::string(100'000, '*')).ok());
  EXPECT_FALSE(compile_window_pattern(std::string(100'000, '[')).ok());
}

}  // namespace
}  // namespace kavrin
