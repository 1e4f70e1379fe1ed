/*
 * Checks counts_as_newer against a running 1.5.0, with and without allowDowngrades, and then with
 * build metadata on both sides.
 */
#include "main/plugins/updater/version_rule.hpp"

#include <gtest/gtest.h>

namespace kavrin::updater {
namespace {

TEST(VersionRule, NewerByPrecedenceThenBuild) {
  const SemVer running = *SemVer::parse("1.5.0");
  const std::tuple<const char*, bool, bool> rows[] = {
      // announced, newer, newer with allowDowngrades
      {"1.5.0", false, false},      {"1.5.1", true, true},   {"1.5.0-beta", false, true},
      {"1.6.0-beta.1", true, true}, {"1.5.0+2", true, true}, {"1.4.9", false, true},
      {"0.1.0+9", false, true},
  };
  // Without downgrades, a pre-release of the same version is older and added build metadata makes
  // it newer; with downgrades any different version counts.
  for (const auto& [announced, newer, with_downgrades] : rows) {
    const SemVer v = *SemVer::parse(announced);
    EXPECT_EQ(counts_as_newer(v, running, false), newer) << announced;
    EXPECT_EQ(counts_as_newer(v, running, true), with_downgrades) << announced;
  }
  EXPECT_FALSE(counts_as_newer(*SemVer::parse("1.5.0+2"), *SemVer::parse("1.5.0+2"), true));
  // A text comparison would put "2" after "10", yet this row expects no update.
  EXPECT_FALSE(counts_as_newer(*SemVer::parse("1.5.0+2"), *SemVer::parse("1.5.0+10"), false));
}

}  // namespace
}  // namespace kavrin::updater
