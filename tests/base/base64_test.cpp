#include "base/base64.hpp"

#include <gtest/gtest.h>

namespace kavrin {
namespace {

TEST(Base64, RoundTripsEveryTailLength) {
  const std::pair<std::string, std::string> rows[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\x00\xff\xfe", 3), "AP/+"},
  };
  for (const auto& [bytes, text] : rows) {
    EXPECT_EQ(base64_encode(bytes), text);
    auto decoded = base64_decode(text);
    ASSERT_TRUE(decoded.ok()) << text << ": " << decoded.error();
    EXPECT_EQ(*decoded, bytes);
  }
}

TEST(Base64, RefusesWithExactTexts) {
  const std::pair<const char*, const char*> rows[] = {
      {"Zm9v!A==", "Invalid symbol 33, offset 4."},
      {"Zm9v\nYg==", "Invalid symbol 10, offset 4."},
      {"Zm-v", "Invalid symbol 45, offset 2."},  // URL-safe alphabet is not accepted
      {"Zg==Zg==", "Invalid symbol 61, offset 2."},
      {"Zm=v", "Invalid symbol 61, offset 2."},
      {"Z", "Invalid input length: 1"},
      {"Zm9vY", "Invalid input length: 5"},
      {"Zm9vY===", "Invalid input length: 5"},
      {"Zh==", "Invalid last symbol 104, offset 1."},
      {"Zm9=", "Invalid last symbol 57, offset 2."},
      {"Zg", "Invalid padding"},
      {"Zm8", "Invalid padding"},
      {"Zg=", "Invalid padding"},
      {"Zm8==", "Invalid padding"},
      {"Zm9v=", "Invalid padding"},
      {"====", "Invalid padding"},
  };
  for (const auto& [text, message] : rows) {
    auto decoded = base64_decode(text);
    ASSERT_FALSE(decoded.ok()) << text;
    EXPECT_EQ(decoded.error(), message) << text;
  }
}

}  // namespace
}  // namespace kavrin
