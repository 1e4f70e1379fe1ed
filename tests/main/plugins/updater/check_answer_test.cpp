/*
 * Tests check_answer, which turns a request id, the running version and a parsed manifest into a
 * JSON answer with a fixed member order and a canonical date text. Absent notes and date come out
 * as null, and a date that cannot be formatted is refused.
 */
#include "main/plugins/updater/check_answer.hpp"

#include <gtest/gtest.h>

namespace kavrin::updater {
namespace {

TEST(CheckAnswer, MembersInOrderWithCanonicalTexts) {
  auto manifest = read_manifest(
      R"({"version": "v1.6.0", "notes": "Fixes", "pub_date": "2020-06-22T19:25:57.500+00:00",
          "url": "https://dl.example/a", "signature": "s"})");
  ASSERT_TRUE(manifest.ok()) << manifest.error();
  auto answer = check_answer(7, *SemVer::parse("1.5.0"), *manifest);
  ASSERT_TRUE(answer.ok()) << answer.error();
  // The version loses its "v". The date "19:25:57.500+00:00" becomes "19:25:57.5Z": trailing zeros
  // of the fraction are dropped and the zero offset is written as Z. rawJson holds the manifest's
  // own members sorted by name.
  EXPECT_EQ(
      answer->dump(),
      R"({"rid":7,"currentVersion":"1.5.0","version":"1.6.0","date":"2020-06-22T19:25:57.5Z",)"
      R"("body":"Fixes","rawJson":{"notes":"Fixes","pub_date":"2020-06-22T19:25:57.500+00:00",)"
      R"("signature":"s","url":"https://dl.example/a","version":"v1.6.0"}})");
}

TEST(CheckAnswer, AbsentDateAndNotesAreNull) {
  auto manifest =
      read_manifest(R"({"name": "1.6.0", "url": "https://dl.example/a", "signature": "s"})");
  ASSERT_TRUE(manifest.ok()) << manifest.error();
  // 4294967295 is the largest 32-bit unsigned id, and it comes back unchanged.
  auto answer = check_answer(4294967295u, *SemVer::parse("1.5.0"), *manifest);
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ((*answer)["rid"], 4294967295u);
  EXPECT_TRUE((*answer)["date"].is_null());
  EXPECT_TRUE((*answer)["body"].is_null());

  // A year of 10000 makes check_answer refuse with this text instead of writing a date.
  manifest->pub_date = DateTime{};
  manifest->pub_date->year = 10000;
  auto refused = check_answer(1, *SemVer::parse("1.5.0"), *manifest);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Failed to format date");
}

}  // namespace
}  // namespace kavrin::updater
