/*
 * Checks parse_accelerator against one table of accepted texts and one of refused texts. Each
 * accepted text must yield the listed MenuAccelerator, with its four modifier flags and its key
 * name. Each refused text must fail with the exact message, which quotes the whole input and names
 * the part at fault. The accepted cases show that names are matched without regard to case and
 * that aliases such as Option and Return come out in a single form.
 */
#include <gtest/gtest.h>

#include "main/commands/menu/accelerator.hpp"

namespace kavrin {
namespace {

using platform::MenuAccelerator;

TEST(Accelerator, ReadsModifiersAndOneKey) {
  struct Case {
    const char* text;
    MenuAccelerator expected;
  } cases[] = {
      {"CmdOrCtrl+Shift+S", {true, true, false, false, "S"}},
      {"ctrl+s", {true, false, false, false, "S"}},
      {"Alt+F4", {false, false, true, false, "F4"}},
      {"Super+F24", {false, false, false, true, "F24"}},
      {"Option+Return", {false, false, true, false, "Enter"}},
      {"Ctrl+PageDown", {true, false, false, false, "PageDown"}},
      {"Delete", {false, false, false, false, "Delete"}},
      {"Ctrl+5", {true, false, false, false, "5"}},
  };
  for (const auto& c : cases) {
    auto parsed = parse_accelerator(c.text);
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
    EXPECT_EQ(*parsed, c.expected) << c.text;
  }
}

// Every part but the last is read as a modifier, so "S+Ctrl" fails on `S` as an unknown modifier.
// A repeat is judged by meaning, so Ctrl followed by Control counts as the same modifier given
// twice.
TEST(Accelerator, RefusesWhatIsNoShortcut) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "invalid accelerator ``: empty part"},
      {"Ctrl+", "invalid accelerator `Ctrl+`: empty part"},
      {"Ctrl++S", "invalid accelerator `Ctrl++S`: empty part"},
      {"Ctrl+Ctrl+S", "invalid accelerator `Ctrl+Ctrl+S`: modifier `Ctrl` given twice"},
      {"Ctrl+Control+S", "invalid accelerator `Ctrl+Control+S`: modifier `Control` given twice"},
      {"Shift+F25", "invalid accelerator `Shift+F25`: unknown key `F25`"},
      {"F0", "invalid accelerator `F0`: unknown key `F0`"},
      {"Ctrl+SS", "invalid accelerator `Ctrl+SS`: unknown key `SS`"},
      {"S+Ctrl", "invalid accelerator `S+Ctrl`: unknown modifier `S`"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_accelerator(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error(), c.error);
  }
}

}  // namespace
}  // namespace kavrin
