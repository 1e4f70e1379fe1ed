#include "base/semver.hpp"

#include <gtest/gtest.h>

namespace kavrin {
namespace {

SemVer v(std::string_view text) {
  auto parsed = SemVer::parse(text);
  EXPECT_TRUE(parsed.ok()) << text << ": " << (parsed.ok() ? "" : parsed.error());
  return parsed.ok() ? *parsed : SemVer{};
}

TEST(SemVer, ParsesAllParts) {
  const SemVer s = v("1.6.0-beta.1+exp.007");
  EXPECT_EQ(s.major, 1u);
  EXPECT_EQ(s.minor, 6u);
  EXPECT_EQ(s.patch, 0u);
  EXPECT_EQ(s.pre_release, (std::vector<std::string>{"beta", "1"}));
  EXPECT_EQ(s.build, (std::vector<std::string>{"exp", "007"}));
  EXPECT_EQ(s.to_string(), "1.6.0-beta.1+exp.007");
  EXPECT_EQ(v("18446744073709551615.0.0").major, 18446744073709551615ull);
}

TEST(SemVer, RefusesMalformedTexts) {
  for (const char* text :
       {"",           "1",         "1.5",       "1.5.",       "1.5.0.",
        "v1.5.0",     " 1.5.0",    "1.5.0 ",    "01.5.0",     "1.05.0",
        "1.5.00",     "1.5.0-",    "1.5.0-01",  "1.5.0-a..b", "1.5.0+",
        "1.5.0+a..b", "1.5.0-a_b", "1.5.0+a+b", "1.5.x",      "18446744073709551616.0.0",
        "1.5.0-é"}) {
    auto parsed = SemVer::parse(text);
    EXPECT_FALSE(parsed.ok()) << '"' << text << '"';
    if (!parsed.ok()) {
      EXPECT_FALSE(parsed.error().empty());
    }
  }
  // Leading zeros are allowed in build metadata only.
  EXPECT_TRUE(SemVer::parse("1.5.0+01").ok());
}

// Each row: lower, higher, by the full order (precedence, then build).
TEST(SemVer, OrdersByPrecedenceThenBuild) {
  const std::pair<const char*, const char*> rows[] = {
      {"1.5.0", "1.5.1"},
      {"1.5.9", "1.6.0"},
      {"1.9.0", "1.10.0"},
      {"1.5.0", "2.0.0"},
      {"1.5.0-beta", "1.5.0"},
      {"1.5.0", "1.6.0-beta.1"},
      {"1.0.0-alpha", "1.0.0-alpha.1"},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
      {"1.0.0-alpha.beta", "1.0.0-beta"},
      {"1.0.0-beta.2", "1.0.0-beta.11"},
      {"1.0.0-beta.11", "1.0.0-rc.1"},
      {"1.0.0-rc.1", "1.0.0"},
      {"1.0.0-Z", "1.0.0-a"},  // ASCII order: upper case first
      {"1.5.0", "1.5.0+2"},    // build metadata as the last tie-break
      {"1.5.0+2", "1.5.0+10"},
      {"1.5.0+9", "1.5.0+a"},
      {"1.5.0+a", "1.5.0+a.1"},
      {"1.5.0+1", "1.5.0+01"},  // equal values: fewer digits first
      {"1.5.0+0", "1.5.0+00"},
      {"1.5.0+zzz", "1.5.1"},
      {"1.5.0-rc.1+9", "1.5.0"},
  };
  for (const auto& [low, high] : rows) {
    EXPECT_LT(v(low), v(high)) << low << " < " << high;
    EXPECT_GT(v(high), v(low)) << high << " > " << low;
  }
  EXPECT_EQ(v("1.5.0+b") <=> v("1.5.0+b"), std::strong_ordering::equal);
}

TEST(SemVer, PrecedenceIgnoresBuild) {
  EXPECT_EQ(compare_precedence(v("1.5.0+2"), v("1.5.0")), std::strong_ordering::equal);
  EXPECT_EQ(compare_precedence(v("1.5.0-a+x"), v("1.5.0-a+y")), std::strong_ordering::equal);
  EXPECT_NE(v("1.5.0+2"), v("1.5.0"));
}

}  // namespace
}  // namespace kavrin
