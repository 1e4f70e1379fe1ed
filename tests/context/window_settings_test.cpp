/*
 * Checks main_window_settings against the reader's defaults. It changes only url, title, size,
 * minimum size, center and decorations, and the same record written as JSON reads back equal.
 */
#include "context/window_settings.hpp"

#include <gtest/gtest.h>

#include "context/window_settings_reader.hpp"

namespace kavrin {
namespace {

// Parses the service address first, since main_window_settings takes the parsed URL. Restoring the
// eight changed fields from the "{}" defaults must give an equal record, which proves no other
// field differs.
TEST(MainWindowSettings, DiffersFromTheDefaultsInExactlyItsOwnKeys) {
  auto service = parse_url("https://app.kavrin.example/");
  ASSERT_TRUE(service.ok()) << service.error();
  auto window = main_window_settings(*service);

  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.url.kind, PageKind::external);
  EXPECT_EQ(window.url.url, *service);
  EXPECT_EQ(window.title, "Kavrin");
  EXPECT_EQ(window.width, 1360);
  EXPECT_EQ(window.height, 860);
  EXPECT_EQ(window.min_width, 900.0);
  EXPECT_EQ(window.min_height, 600.0);
  EXPECT_TRUE(window.center);
  EXPECT_FALSE(window.decorations);

  // Putting those keys back gives exactly what the reader makes of "{}".
  const auto defaults = read_window_settings("{}");
  ASSERT_TRUE(defaults.ok()) << defaults.error();
  window.url = defaults->url;
  window.title = defaults->title;
  window.width = defaults->width;
  window.height = defaults->height;
  window.min_width = defaults->min_width;
  window.min_height = defaults->min_height;
  window.center = defaults->center;
  window.decorations = defaults->decorations;
  EXPECT_EQ(window, *defaults);
}

// The JSON uses camelCase keys and whole numbers, so this also checks that those forms reach the
// same fields as the built record.
TEST(MainWindowSettings, TheSameRecordReadFromJson) {
  const auto read = read_window_settings(R"({
    "url": "https://app.kavrin.example/", "title": "Kavrin", "width": 1360, "height": 860,
    "minWidth": 900, "minHeight": 600, "center": true, "decorations": false
  })");
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, main_window_settings(*parse_url("https://app.kavrin.example/")));
}

}  // namespace
}  // namespace kavrin
