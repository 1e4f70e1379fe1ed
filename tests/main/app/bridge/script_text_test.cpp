/*
 * Pins down three text helpers. The first quotes a string as JSON and escapes only quotes,
 * backslashes and control characters. The second wraps JSON text in a JSON.parse call with a
 * single-quoted literal. The third swaps a placeholder for literal text. Each case traces one
 * input to its exact output.
 */
#include "main/app/bridge/script_text.hpp"

#include <gtest/gtest.h>

namespace kavrin {
namespace {

TEST(ToJsonText, EscapesOnlyWhatJsonRequires) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"windows", R"("windows")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"line\nfeed\ttab\x01", R"("line\nfeed\ttab\u0001")"},
      {"a/b", R"("a/b")"},
      {"учёт", "\"учёт\""},
      {"it's", R"("it's")"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_json_text(c.in), c.out) << c.in;
}

TEST(JsonToScriptValue, EscapesBackslashAndApostropheOnly) {
  EXPECT_EQ(json_to_script_value(R"("windows")"), R"(JSON.parse('"windows"'))");
  // 23 characters: "JSON.parse('" is 12, the quoted word 9 and the closing "')" 2.
  EXPECT_EQ(json_to_script_value(R"("windows")").size(), 23u);
  // Each backslash is doubled and each apostrophe gains a backslash, while the double quotes stay
  // as they are.
  EXPECT_EQ(json_to_script_value(R"({"a":"it's \"q\" \\"})"),
            R"(JSON.parse('{"a":"it\'s \\"q\\" \\\\"}'))");
  EXPECT_EQ(json_to_script_value(""), "JSON.parse('')");
}

// Matches are taken from the left without overlap, and text just inserted is never searched again.
TEST(ReplaceAll, ReplacesEveryOccurrenceWithoutRescanning) {
  struct Case {
    std::string text, placeholder, replacement, out;
  } cases[] = {
      {"a_X_b_X_", "_X_", "-", "a-b-"},
      {"XXX", "XX", "Y", "YX"},                        // non-overlapping, from the start
      {"__P__", "__P__", "__P____P__", "__P____P__"},  // the insertion is not scanned
      {"aXb", "X", "XX", "aXXb"},
      {"none here", "X", "Y", "none here"},
      {"", "X", "Y", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(replace_all(c.text, c.placeholder, c.replacement), c.out) << c.text;
}

}  // namespace
}  // namespace kavrin
