/*
 * Checks the hand-over message a second start sends to the first. It covers the mutex, window
 * class and window title names built from the identifier, the text hand_over_text writes, and how
 * read_hand_over splits that text back.
 */
#include "main/plugins/single_instance/hand_over_message.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavrin {
namespace {

using Arguments = std::vector<std::string>;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(HandOverMessage, NamesAreTheIdentifierWithFixedSuffixes) {
  SingleInstanceNames names = single_instance_names("app.kavrin.desktop");
  EXPECT_EQ(names.mutex, "app.kavrin.desktop-sim");
  EXPECT_EQ(names.window_class, "app.kavrin.desktop-sic");
  EXPECT_EQ(names.window_title, "app.kavrin.desktop-siw");
}

// The text is the directory, a bar, then the arguments joined by bars, closed by a NUL that is
// part of the string. Bars inside parts are not escaped, and a byte that is not valid UTF-8
// becomes U+FFFD, written as EF BF BD.
TEST(HandOverMessage, TextIsDirectoryBarArgumentsAndOneCountedNul) {
  struct Case {
    std::string_view directory;
    Arguments arguments;
    std::string expected;
  };
  using namespace std::string_literals;
  const Case cases[] = {
      {"/home/u", {"/opt/kavrin/kavrin"}, "/home/u|/opt/kavrin/kavrin\0"s},
      {"/home/u", {"kavrin", "a b", "c|d"}, "/home/u|kavrin|a b|c|d\0"s},
      {"", {"kavrin"}, "|kavrin\0"s},  // a directory that could not be read
      {"/w", {"kavrin", "bad\xFF"}, "/w|kavrin|bad\xEF\xBF\xBD\0"s},
  };
  for (const Case& c : cases) {
    std::string text = hand_over_text(c.directory, c.arguments);
    EXPECT_EQ(text, c.expected);
    EXPECT_EQ(text.back(), '\0');
  }
}

// The reader takes everything up to the first bar as the directory and each later bar-separated
// part as an argument, so bars within parts are not restored. A trailing bar gives an empty
// argument, and text without a bar is all directory. An incomplete UTF-8 sequence is replaced as
// on writing.
TEST(HandOverMessage, ReaderRoundTripsAndSplitsAtEveryBar) {
  using namespace std::string_literals;
  struct Case {
    std::string data;
    HandOver expected;
  };
  const Case cases[] = {
      {"/home/u|/opt/kavrin/kavrin\0"s, {{"/opt/kavrin/kavrin"}, "/home/u"}},
      // A bar inside an argument or the directory becomes a separator.
      {"/home/u|kavrin|c|d\0"s, {{"kavrin", "c", "d"}, "/home/u"}},
      {"/a|b|kavrin\0"s, {{"b", "kavrin"}, "/a"}},
      {"|kavrin\0"s, {{"kavrin"}, ""}},
      {"no-bar\0"s, {{}, "no-bar"}},
      {"/w|kavrin|\0"s, {{"kavrin", ""}, "/w"}},
      // The text ends at the first NUL, or at the data's end without one.
      {"/w|a\0|ignored\0"s, {{"a"}, "/w"}},
      {"/w|no-nul"s, {{"no-nul"}, "/w"}},
      {""s, {{}, ""}},
      {"/w|bad\xC3(\0"s, {{"bad\xEF\xBF\xBD("}, "/w"}},
  };
  for (const Case& c : cases) {
    auto read = read_hand_over(kHandOverDwData, bytes_of(c.data));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, c.expected) << c.data;
  }
  // Text from hand_over_text reads back to the same arguments and directory when no part holds a
  // bar.
  EXPECT_EQ(read_hand_over(kHandOverDwData, bytes_of(hand_over_text("/x", {"k", "y"}))),
            (HandOver{{"k", "y"}, "/x"}));
}

TEST(HandOverMessage, OtherDwDataIsNoHandOver) {
  // Only kHandOverDwData marks a hand-over; with any other tag the reader returns nothing,
  // whatever the data.
  for (std::uintptr_t dw_data : {0u, 1u, 1541u, 1543u}) {
    EXPECT_FALSE(read_hand_over(dw_data, bytes_of("/w|kavrin")).has_value()) << dw_data;
  }
}

}  // namespace
}  // namespace kavrin
