// Inputs found by fuzzing the URL-pattern compiler and matcher.
//
// A wildcard that carries a modifier ("**", ":name+") becomes a nested
// quantifier such as "((?:.*)*)", on which a backtracking engine takes time
// exponential in the length of the text (or in its delimiters). Pattern texts
// are compiled in, but the URLs they are matched against come from pages.
#include <gtest/gtest.h>

#include <string>

#include "context/origin_pattern.hpp"

namespace kavrin {
namespace {

bool matches(std::string_view pattern_text, std::string_view url_text) {
  auto pattern = compile_origin_pattern(pattern_text);
  auto url = parse_url(url_text);
  EXPECT_TRUE(pattern.ok()) << pattern_text;
  EXPECT_TRUE(url.ok()) << url_text;
  return pattern && url && url_matches(*pattern, *url);
}

TEST(OriginPatternRegression, QuantifiedWildcardInHostnameFinishes) {
  EXPECT_FALSE(matches("http{s}?://**ttpccccs://tc|`|||||/[/path/*?x,r|#.kav/r",
                       "https://app.kavrin.example/"));
}

TEST(OriginPatternRegression, QuantifiedWildcardInProtocolFinishesCompiling) {
  // Compiling matches the protocol against the special schemes.
  const std::string protocol = "ht" + std::string(33, '*') + "tps";
  (void)compile_origin_pattern(protocol + "://[::]:8@80/\"ath/*?xb*#frag");
  SUCCEED();
}

TEST(OriginPatternRegression, QuantifiedWildcardInPathFinishesOnManySegments) {
  std::string url = "https://app.kavrin.example/api";
  for (int i = 0; i < 40; ++i) url += "/a";
  EXPECT_FALSE(matches("https://app.kavrin.example/api/**.json", url));
  EXPECT_TRUE(
      matches("https://app.kavrin.example/api/**.json", "https://app.kavrin.example/api/a/b.json"));
}

}  // namespace
}  // namespace kavrin
