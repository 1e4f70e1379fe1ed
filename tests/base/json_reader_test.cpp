#include "base/json_reader.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <variant>

#include "support/nested_json.hpp"

namespace kavrin::json {
namespace {

Document parsed(std::string_view text) {
  auto document = Document::parse(text);
  EXPECT_TRUE(document.ok()) << document.error();
  return std::move(document).value();
}

TEST(JsonDocument, KeepsEveryMemberInOrderIncludingRepeatedKeys) {
  const auto document = parsed(R"({"b": 1, "a": [true, null], "b": "two"})");
  const auto root = document.root();
  ASSERT_TRUE(root.is_object());
  ASSERT_EQ(root.size(), 3u);
  EXPECT_EQ(root.key(0), "b");
  EXPECT_EQ(root.member(0).unsigned_integer(), 1u);
  EXPECT_EQ(root.key(1), "a");
  EXPECT_TRUE(root.member(1).element(0).boolean());
  EXPECT_TRUE(root.member(1).element(1).is_null());
  EXPECT_EQ(root.key(2), "b");
  EXPECT_EQ(root.member(2).string(), "two");
}

TEST(JsonDocument, ValuesSurviveAMoveOfTheDocument) {
  auto document = parsed(R"(["kept"])");
  const auto element = document.root().element(0);
  const Document moved = std::move(document);
  EXPECT_EQ(element.string(), "kept");
  EXPECT_EQ(moved.root().element(0).string(), "kept");
}

TEST(JsonDocument, RefusesBadTextWithAnErrorText) {
  const std::string cases[] = {
      "",
      "   ",
      R"({"label": "main")",
      R"({"label": )",
      R"([1, 2,)",
      R"({"a": 1} trailing)",
      "{\"label\": \"\xff\xfe\"}",     // not UTF-8
      "{\"label\": \"\xc3\"}",         // truncated UTF-8 sequence
      std::string("{\"a\":\0 1}", 9),  // a NUL byte
      "[1e999]",                       // out of range
      "{'a': 1}",
  };
  for (const auto& text : cases) {
    const auto document = Document::parse(text);
    ASSERT_FALSE(document.ok()) << text;
    EXPECT_FALSE(document.error().empty());
  }
  EXPECT_EQ(Document::parse("").error(),
            "parse error at line 1, column 1: syntax error while parsing value - unexpected end of "
            "input; expected "
            "'[', '{', or a literal");
}

TEST(JsonDocument, RefusesNestingPastTheLimitWhereItIsMet) {
  using testing::nested_json;
  using testing::Nesting;
  // The column of the first array or object past the limit: where it opens.
  const struct {
    Nesting nesting;
    std::size_t column;
  } cases[] = {{Nesting::arrays, 129}, {Nesting::objects, 128 * 5 + 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nesting == Nesting::arrays ? "arrays" : "objects");
    const auto at_limit = Document::parse(nested_json(max_depth, c.nesting));
    ASSERT_TRUE(at_limit.ok()) << at_limit.error();
    auto value = at_limit->root();
    for (std::size_t level = 1; level < max_depth; ++level) value = value.element(0);
    EXPECT_EQ(value.element(0).unsigned_integer(), 1u);

    const auto refused =
        "nesting deeper than 128 levels at line 1, column " + std::to_string(c.column);
    for (const std::size_t depth : {max_depth + 1, std::size_t{100'000}}) {
      const auto deeper = Document::parse(nested_json(depth, c.nesting));
      ASSERT_FALSE(deeper.ok()) << depth;
      EXPECT_EQ(deeper.error(), refused) << depth;
    }
    // Truncated as well as deep: the depth is met first.
    const auto text = nested_json(100'000, c.nesting);
    EXPECT_EQ(Document::parse(std::string_view(text).substr(0, text.size() / 2)).error(), refused);
  }

  std::string lines;
  for (std::size_t level = 0; level <= max_depth; ++level) lines += "\n [";
  EXPECT_EQ(Document::parse(lines).error(), "nesting deeper than 128 levels at line 130, column 2");
  // Brackets inside strings open nothing.
  const std::string strings = R"({"[{": "[[\"{\\", "t": )";
  EXPECT_EQ(Document::parse(strings + nested_json(max_depth, Nesting::arrays) + "}").error(),
            "nesting deeper than 128 levels at line 1, column " +
                std::to_string(strings.size() + max_depth));

  // A value built in the program is held to the same limit.
  nlohmann::json deep = 1;
  for (std::size_t level = 0; level <= max_depth; ++level) deep = nlohmann::json::array({deep});
  EXPECT_EQ(Document::from_json(deep).error(), "nesting deeper than 128 levels");
  EXPECT_TRUE(Document::from_json(deep[0]).ok());
}

TEST(JsonValue, NamesItselfAsErrorTextsDo) {
  const auto document =
      parsed(R"([null, true, false, 5, -5, 1.5, 2.0, "x\"y", [], {}, 18446744073709551615])");
  const char* expected[] = {"null",
                            "boolean `true`",
                            "boolean `false`",
                            "integer `5`",
                            "integer `-5`",
                            "floating point `1.5`",
                            "floating point `2.0`",
                            R"(string "x\"y")",
                            "sequence",
                            "map",
                            "integer `18446744073709551615`"};
  const auto root = document.root();
  ASSERT_EQ(root.size(), std::size(expected));
  for (std::size_t i = 0; i < root.size(); ++i) {
    EXPECT_EQ(root.element(i).unexpected(), expected[i]);
    // A document built from the DOM names its values with the same words.
    EXPECT_EQ(Document::from_json(root.element(i).to_json())->root().unexpected(), expected[i]);
  }
}

TEST(JsonValueReaders, RefuseWrongTypesAndRanges) {
  const auto document =
      parsed(R"([-1, 256, 4294967296, 1.0, "7", 255, 4294967295, -2147483649, [1, "2"], [3, 4]])");
  const auto v = [&](std::size_t i) { return document.root().element(i); };
  using std::int32_t, std::uint8_t, std::uint32_t, std::uint64_t;
  EXPECT_EQ(read<uint8_t>(v(0)).error(), "invalid value: integer `-1`, expected u8");
  EXPECT_EQ(read<uint8_t>(v(1)).error(), "invalid value: integer `256`, expected u8");
  EXPECT_EQ(read<uint32_t>(v(2)).error(), "invalid value: integer `4294967296`, expected u32");
  EXPECT_EQ(read<uint32_t>(v(3)).error(), "invalid type: floating point `1.0`, expected u32");
  EXPECT_EQ(read<uint32_t>(v(4)).error(), R"(invalid type: string "7", expected u32)");
  EXPECT_EQ(*read<uint8_t>(v(5)), 255);
  EXPECT_EQ(*read<uint32_t>(v(6)), 4294967295u);
  EXPECT_EQ(*read<uint64_t>(v(2)), 4294967296u);
  EXPECT_EQ(*read<int32_t>(v(0)), -1);
  EXPECT_EQ(read<int32_t>(v(7)).error(), "invalid value: integer `-2147483649`, expected i32");
  EXPECT_EQ(read<int32_t>(v(2)).error(), "invalid value: integer `4294967296`, expected i32");
  EXPECT_EQ(*read<double>(v(0)), -1.0);
  EXPECT_EQ(read<double>(v(4)).error(), R"(invalid type: string "7", expected f64)");
  EXPECT_EQ(read<bool>(v(4)).error(), R"(invalid type: string "7", expected a boolean)");
  EXPECT_EQ(read<std::string>(v(5)).error(), "invalid type: integer `255`, expected a string");
  EXPECT_EQ(read<std::vector<uint8_t>>(v(8)).error(), R"(invalid type: string "2", expected u8)");
  EXPECT_EQ(read<std::vector<uint8_t>>(v(5)).error(),
            "invalid type: integer `255`, expected a sequence");
  EXPECT_EQ(*read<std::vector<uint32_t>>(v(9)), (std::vector<uint32_t>{3, 4}));
}

TEST(JsonUnitVariant, TextOrSingleKeyObject) {
  const std::vector<std::string_view> words{"basicUi", "quiet", "passive"};
  const struct {
    const char* json;
    std::variant<std::size_t, std::string> expected;
  } cases[] = {
      {R"("quiet")", std::size_t{1}},
      {R"({"passive": null})", std::size_t{2}},
      {R"("Quiet")", "unknown variant `Quiet`, expected one of `basicUi`, `quiet`, `passive`"},
      {R"({"loud": null})",
       "unknown variant `loud`, expected one of `basicUi`, `quiet`, `passive`"},
      {R"({"quiet": 1})", "invalid type: integer `1`, expected null"},
      {R"({})", "invalid value: map, expected map with a single key"},
      {R"({"quiet": null, "passive": null})", "invalid value: map, expected map with a single key"},
      {R"(3)", "invalid type: integer `3`, expected string or map"},
  };
  for (const auto& c : cases) {
    const auto document = parsed(c.json);
    const auto read = read_unit_variant(document.root(), words);
    if (const auto* index = std::get_if<std::size_t>(&c.expected)) {
      ASSERT_TRUE(read.ok()) << c.json << ": " << read.error();
      EXPECT_EQ(*read, *index) << c.json;
    } else {
      ASSERT_FALSE(read.ok()) << c.json;
      EXPECT_EQ(read.error(), std::get<std::string>(c.expected)) << c.json;
    }
  }
}

TEST(JsonReadMembers, RefusesUnknownAndRepeatedFields) {
  const FieldSet fields({{"installMode", "install-mode"}, {"args", {}, "the_args"}});
  const auto read = [&](std::string_view text, UnknownFields unknown) {
    const auto document = parsed(text);
    std::vector<std::size_t> order;
    auto result =
        read_members(document.root(), fields, unknown, [&](std::size_t field, const Value&) {
          order.push_back(field);
          return Result<void>();
        });
    return std::pair(result.ok() ? std::string() : result.error(), order);
  };

  EXPECT_EQ(read(R"({"args": 1, "install-mode": 2})", UnknownFields::refuse).second,
            (std::vector<std::size_t>{1, 0}));
  EXPECT_EQ(read(R"({"install-mode": 1, "installMode": 2})", UnknownFields::refuse).first,
            "duplicate field `installMode`");
  EXPECT_EQ(read(R"({"the_args": 1, "args": 2})", UnknownFields::refuse).first,
            "duplicate field `args`");
  EXPECT_EQ(
      read(R"({"other": 1})", UnknownFields::refuse).first,
      "unknown field `other`, expected one of `install-mode`, `installMode`, `args`, `the_args`");
  // Skipped names may repeat; known ones still may not.
  EXPECT_EQ(read(R"({"other": 1, "other": 2, "args": 3})", UnknownFields::ignore).second,
            (std::vector<std::size_t>{1}));
  EXPECT_EQ(read(R"({"other": 1, "args": 2, "args": 3})", UnknownFields::ignore).first,
            "duplicate field `args`");
}

}  // namespace
}  // namespace kavrin::json
