/*
 * Tests reading named command arguments from a bridge call's body. It covers the texts for an
 * empty name, a missing key and a bytes body, the typed conversion errors with their value and
 * expected type, and optional arguments, where both absence and null read as nullopt.
 */
#include "main/app/bridge/arguments.hpp"

#include <gtest/gtest.h>

namespace kavrin {
namespace {

// Only the body is set; every other field of the call keeps its default.
BridgeCall call_with(nlohmann::json body) {
  BridgeCall call;
  call.body = std::move(body);
  return call;
}

TEST(Arguments, TheThreeTextsAndTheTypedError) {
  auto call = call_with({{"code", "x"}, {"big", 300}, {"neg", -1}, {"f", 1.5}, {"ok", 3}});
  // The empty-name check comes before any lookup in the body.
  EXPECT_EQ(read_argument<int>(call, "exit", "").error(),
            "command exit has an argument with no name with a non-optional value");
  EXPECT_EQ(read_argument<int>(call, "exit", "missing").error(),
            "command exit missing required key missing");
  // An array body has no keys, so it reads the same as a missing key.
  EXPECT_EQ(read_argument<int>(call_with(nlohmann::json::array()), "exit", "code").error(),
            "command exit missing required key code");
  BridgeCall bytes;
  // A bytes body has no keys to read, which gives its own error rather than "missing".
  bytes.body = Bytes{1};
  EXPECT_EQ(read_argument<int>(bytes, "exit", "code").error(),
            "command exit expected a value for key code but the IPC call used a bytes payload");

  EXPECT_EQ(read_argument<std::int32_t>(call, "exit", "code").error(),
            "invalid args `code` for command `exit`: invalid type: string \"x\", expected i32");
  // Ranges are checked, not wrapped: 300 is above u8's 255, and -1 is below u32's 0.
  EXPECT_EQ(read_argument<std::uint8_t>(call, "c", "big").error(),
            "invalid args `big` for command `c`: invalid value: integer `300`, expected u8");
  EXPECT_EQ(read_argument<std::uint32_t>(call, "c", "neg").error(),
            "invalid args `neg` for command `c`: invalid value: integer `-1`, expected u32");
  // A floating value is refused for an integer type rather than truncated.
  EXPECT_EQ(read_argument<std::int64_t>(call, "c", "f").error(),
            "invalid args `f` for command `c`: invalid type: floating point `1.5`, expected i64");
  EXPECT_EQ(read_argument<bool>(call, "c", "ok").error(),
            "invalid args `ok` for command `c`: invalid type: integer `3`, expected a boolean");
  EXPECT_EQ(read_argument<std::vector<std::string>>(call, "c", "ok").error(),
            "invalid args `ok` for command `c`: invalid type: integer `3`, expected a sequence");
  // An integer widens to double (3 gives 3.0), and a signed type keeps -1.
  EXPECT_EQ(*read_argument<double>(call, "c", "ok"), 3.0);
  EXPECT_EQ(*read_argument<std::int32_t>(call, "c", "neg"), -1);
}

TEST(Arguments, OptionalArguments) {
  auto call = call_with({{"none", nullptr}, {"v", "s"}});
  EXPECT_EQ(*read_optional_argument<std::string>(call, "c", "absent"), std::nullopt);
  EXPECT_EQ(*read_optional_argument<std::string>(call, "c", "none"), std::nullopt);
  EXPECT_EQ(*read_optional_argument<std::string>(call, "c", "v"), "s");
  // A present value of the wrong type is an error, not nullopt.
  EXPECT_FALSE(read_optional_argument<int>(call, "c", "v"));
}

}  // namespace
}  // namespace kavrin
