/*
 * Checks the regex engine behind URL patterns: Regex::compile yields either a regex or an error
 * message, and full_match tests a text against the whole pattern. One table pins matching
 * behaviour, including the code-point dot, class edge cases and nested quantifiers that must still
 * finish; the other pins the exact refusal for unsupported or malformed sources.
 */
#include "context/url_pattern_regex.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kavrin::url_pattern {
namespace {

TEST(UrlPatternRegex, WholeTextMatches) {
  struct Case {
    std::string regex, text;
    bool expected;
  };
  const Case cases[] = {
      {"^abc$", "abc", true},
      {"^abc$", "abcd", false},
      {"^abc$", "ab", false},
      {"abc", "xabc", false},  // always the whole text
      {"^$", "", true},
      {"^a|b$", "b", true},
      {"^(?:en|ru)$", "ru", true},
      {"^(?:en|ru)$", "de", false},
      {"^(?:en|)x$", "x", true},
      {"^a*$", "", true},
      {"^a+$", "", false},
      {"^a+?b$", "aaab", true},
      {"^colou?r$", "color", true},
      {"^a{3}$", "aaa", true},
      {"^a{3}$", "aa", false},
      {"^a{2,}$", "aaaaa", true},
      {"^a{2,3}$", "aaaa", false},
      {"^a{0}b$", "b", true},
      {"^.$", "\xc3\xa9", true},  // one code point, two bytes
      {"^..$", "\xc3\xa9", false},
      {"^.$", "\n", false},
      {"^\\d+$", "123", true},
      {"^\\d+$", "12a", false},
      {"^\\D\\W\\S$", "1-b", false},
      {"^\\D\\W\\S$", "x-y", true},
      {"^\\w+\\s\\w+$", "a_1\tB", true},
      {"^[^/]+?$", "a/b", false},
      {"^[\\s\\S]+?$", "a/b", true},
      {"^[a-c-]+$", "a-cb", true},
      {"^[a-c]+$", "abd", false},
      {"^[]$", "a", false},
      {"^[^]$", "a", true},
      {"^[\\d.]+$", "1.2", true},
      {"^[^\\d]$", "5", false},
      {"^\\x41\\u0042\\u{43}$", "ABC", true},
      {"^\\ud83d\\ude00$", "\xf0\x9f\x98\x80", true},
      {"^\\/\\.\\*\\($", "/.*(", true},
      {"^\\ba\\b$", "a", true},
      {"^a\\Bb$", "ab", true},
      {"^(?<n>a)b$", "ab", true},
      {"^((?:.*)*)$", "anything at all", true},
      {"^(?:(?:a*)*)*b$", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaac", false},
      {"^(?:x+x+)+y$", std::string(5000, 'x'), false},
      {"^((?:.?)*)+b", std::string("a$\0j~?\x15\0", 8), false},
  };
  for (const auto& c : cases) {
    auto regex = Regex::compile(c.regex);
    ASSERT_TRUE(regex.ok()) << c.regex << ": " << regex.error();
    EXPECT_EQ(regex->full_match(c.text), c.expected) << c.regex << " against " << c.text;
  }
}

TEST(UrlPatternRegex, RefusesWhatItCannotMatchSoundly) {
  // Features it cannot match soundly are refused outright, as are repetitions whose expansion is
  // too large, such as 1000 copies of a{1000}, and 300 nested groups.
  const std::pair<std::string, std::string> cases[] = {
      {"(a)\\1", "back-references are not supported"},
      {"(?<n>a)\\k<n>", "back-references are not supported"},
      {"a(?=b)", "look-around is not supported"},
      {"(?<!a)b", "look-around is not supported"},
      {"\\p{L}", "property escapes are not supported"},
      {"*a", "nothing to repeat"},
      {"a**", "nothing to repeat"},
      {"^*", "nothing to repeat"},
      {"a{2", "incomplete quantifier"},
      {"a{3,2}", "numbers out of order in quantifier"},
      {"(a", "unterminated group"},
      {"a)", "unmatched \")\""},
      {"[a", "unterminated character class"},
      {"[z-a]", "range out of order in class"},
      {"[\\d-z]", "invalid character class"},
      {"a]", "lone quantifier bracket"},
      {"\\q", "invalid escape"},
      {"a\\", "\\ at end of pattern"},
      {"(?x)", "invalid group"},
      {"(?:a{1000}){1000}", "regular expression too large"},
      {"(?:(?:){1000}){1000}", "regular expression too large"},
      {std::string(300, '(') + std::string(300, ')'), "groups nested too deeply"},
      {"\xff", "invalid UTF-8"},
  };
  for (const auto& [source, error] : cases) {
    auto regex = Regex::compile(source);
    ASSERT_FALSE(regex.ok()) << source;
    EXPECT_EQ(regex.error(), error) << source;
  }
}

}  // namespace
}  // namespace kavrin::url_pattern
