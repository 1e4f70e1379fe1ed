#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "base/json_reader.hpp"

namespace kavrin::json {
namespace {

using Call = std::tuple<std::size_t, std::string, std::size_t>;

TEST(JsonDuplicateKeys, PolicySeesWhereEachObjectSits) {
  std::vector<Call> calls;
  const auto document =
      Document::parse(R"({"a": {"b": {}}, "c": [1, {}, [{}]], "a": 2})",
                      [&](std::size_t depth, std::string_view key, std::size_t index) {
                        calls.emplace_back(depth, std::string(key), index);
                        return false;
                      });
  ASSERT_TRUE(document.ok()) << document.error();
  EXPECT_EQ(document->root().size(), 3u);  // not refused: the repeat is kept
  EXPECT_EQ(calls,
            (std::vector<Call>{{0, "", 0}, {1, "a", 0}, {2, "b", 0}, {2, "", 1}, {3, "", 0}}));
}

TEST(JsonDuplicateKeys, RefusesRepeatsOnlyWherePicked) {
  const auto top_and_options = [](std::size_t depth, std::string_view key, std::size_t) {
    return depth == 0 || (depth == 1 && key == "options");
  };
  const struct {
    std::string text;
    std::string error;  // empty: accepted
  } cases[] = {
      {R"({"a": 1, "a": 2})", "duplicate field `a`"},
      {R"({"options": {"x": 1, "x": 2}})", "duplicate field `x`"},
      {R"({"payload": {"x": 1, "x": 2}, "options": {"x": 1}})", ""},
      {R"({"options": {"inner": {"x": 1, "x": 2}}})", ""},
      {R"([{"a": 1, "a": 2}])", ""},
      // Found as the key is read, ahead of the fault later in the text.
      {R"({"a": 1, "a": 2, )", "duplicate field `a`"},
      {R"({"a": 1, "b": )", "parse error"},
  };
  for (const auto& c : cases) {
    const auto document = Document::parse(c.text, top_and_options);
    if (c.error.empty()) {
      EXPECT_TRUE(document.ok()) << c.text << ": " << document.error();
    } else {
      ASSERT_FALSE(document.ok()) << c.text;
      EXPECT_TRUE(document.error().starts_with(c.error)) << c.text << ": " << document.error();
    }
  }
}

TEST(JsonDuplicateKeys, ToJsonKeepsTheLastValueOfARepeatedKey) {
  const auto document = Document::parse(
      R"({"p": {"a": 1, "b": {"c": [1, -2, 1.5, "s", true]}, "a": null, "b": 3,
                "big": 18446744073709551615}, "p": 0})");
  ASSERT_TRUE(document.ok()) << document.error();
  const auto root = document->root();
  const auto expected = R"({"a": null, "b": 3, "big": 18446744073709551615})"_json;
  EXPECT_EQ(root.member(0).to_json(), expected);
  EXPECT_TRUE(root.member(0).to_json()["big"].is_number_unsigned());
  EXPECT_EQ(root.to_json(), R"({"p": 0})"_json);
  EXPECT_EQ(*root.find("p")->to_json().get_ptr<const std::int64_t*>(), 0);  // the last "p"
  EXPECT_FALSE(root.find("q"));
  EXPECT_FALSE(root.member(1).find("p"));  // not an object
}

TEST(JsonDuplicateKeys, ToJsonKeepsTheDeepestNestingTheReaderTakes) {
  constexpr int depth = max_depth / 2;  // an object and an array a step
  std::string text;
  for (int i = 0; i < depth; ++i) text += "{\"a\":[";
  text += "7";
  for (int i = 0; i < depth; ++i) text += "]}";
  const auto document = Document::parse(text);
  ASSERT_TRUE(document.ok()) << document.error();
  const nlohmann::json dom = document->root().to_json();
  const nlohmann::json* value = &dom;
  for (int i = 0; i < depth; ++i) value = &(*value)["a"][0];
  EXPECT_EQ(*value, 7);
}

}  // namespace
}  // namespace kavrin::json
