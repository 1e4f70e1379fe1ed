// Inputs found by fuzzing the URL-pattern compiler and matcher.
//
// A wildcard that carries a modifier ("**", ":name+") would become a nested
// quantifier such as "((?:.*)*)", on which a backtracking engine takes time
// exponential in the length of the text (or in its delimiters). Pattern texts
// are compiled in, but the URLs they are matched against come from pages; such
// patterns are now refused when they are compiled, and the refusal must come
// quickly too.
#include <gtest/gtest.h>

#include <string>

#include "base/origin_pattern.hpp"

namespace kavrin {
namespace {

bool refused_for_a_regular_expression(std::string_view pattern_text) {
  auto pattern = compile_origin_pattern(pattern_text);
  return !pattern && pattern.error().find(" needs a regular expression") != std::string::npos;
}

TEST(OriginPatternRegression, QuantifiedWildcardInHostnameIsRefused) {
  EXPECT_TRUE(
      refused_for_a_regular_expression("http{s}?://**ttpccccs://tc|`|||||/[/path/*?x,r|#.kav/r"));
}

TEST(OriginPatternRegression, QuantifiedWildcardInProtocolFinishesCompiling) {
  // Compiling matches the protocol against the special schemes.
  const std::string protocol = "ht" + std::string(33, '*') + "tps";
  EXPECT_TRUE(refused_for_a_regular_expression(protocol + "://[::]:8@80/\"ath/*?xb*#frag"));
}

TEST(OriginPatternRegression, QuantifiedWildcardInPathIsRefused) {
  EXPECT_TRUE(refused_for_a_regular_expression("https://app.kavrin.example/api/**.json"));
  // One wildcard with fixed text around it still compiles and matches.
  auto pattern = compile_origin_pattern("https://app.kavrin.example/api/*.json");
  ASSERT_TRUE(pattern.ok());
  auto url = parse_url("https://app.kavrin.example/api/a/b.json");
  ASSERT_TRUE(url.ok());
  EXPECT_TRUE(url_matches(*pattern, *url));
}

}  // namespace
}  // namespace kavrin
