#include <gtest/gtest.h>

#include "main/app/window_layer/placement.hpp"
#include "main/app/window_layer/window_setup.hpp"

namespace kavrin {
namespace {

platform::MonitorInfo monitor(double scale, platform::PhysicalRect work) {
  platform::MonitorInfo info;
  info.scale_factor = scale;
  info.rect = {{0, 0}, {work.size.width, work.size.height + 72}};
  info.work_area = work;
  return info;
}

TEST(WindowPlacement, CentresInTheWorkAreaInPhysicalPixels) {
  struct Case {
    const char* name;
    double scale;
    platform::PhysicalRect work;
    platform::PhysicalExtent size;
    double x, y;
  } cases[] = {
      // 150 %: 1360 x 860 logical is 2040 x 1290 physical, above a 72-pixel task bar.
      {"150 percent", 1.5, {{0, 0}, {2880, 1548}}, {2040, 1290}, 280, 86},
      {"100 percent", 1.0, {{0, 0}, {1920, 1040}}, {1360, 860}, 280, 90},
      // The remainder of the whole-number division is dropped.
      {"odd remainder", 1.0, {{0, 0}, {1921, 1041}}, {1360, 860}, 280, 90},
      // A task bar on the left moves the work area, and the window with it.
      {"offset work area", 1.0, {{48, 0}, {1872, 1080}}, {1360, 860}, 304, 110},
      // Smaller than the window: a negative offset, not clamped.
      {"small work area", 1.0, {{0, 0}, {1280, 680}}, {1360, 860}, -40, -90},
      {"small at 200 percent", 2.0, {{0, 0}, {2560, 1400}}, {2720, 1720}, -40, -80},
  };
  for (const auto& c : cases) {
    auto placement = center_in_work_area(1360, 860, monitor(c.scale, c.work));
    EXPECT_EQ(placement.physical_size, c.size) << c.name;
    EXPECT_DOUBLE_EQ(placement.x, c.x) << c.name;
    EXPECT_DOUBLE_EQ(placement.y, c.y) << c.name;
  }
}

TEST(WindowPlacement, PhysicalLengthsRoundAndClamp) {
  EXPECT_EQ(to_physical_length(900, 1.25), 1125u);
  EXPECT_EQ(to_physical_length(1.5, 1.0), 2u);  // to nearest
  EXPECT_EQ(to_physical_length(-10, 1.0), 0u);
  EXPECT_EQ(to_physical_length(1e12, 1.0), 4294967295u);
}

TEST(WindowPlacement, OwnPositionWinsThenCentringThenTheSystem) {
  WindowSettings window = main_window_settings(*parse_url("https://app.kavrin.example/"));
  auto primary = monitor(1.5, {{0, 0}, {2880, 1548}});
  EXPECT_EQ(window_position(window, primary), (std::pair{280.0, 86.0}));
  EXPECT_EQ(window_position(window, std::nullopt), std::nullopt);
  window.x = 10;
  window.y = 20;
  EXPECT_EQ(window_position(window, primary), (std::pair{10.0, 20.0}));
  window.x.reset();
  window.center = false;
  EXPECT_EQ(window_position(window, primary), std::nullopt);
}

}  // namespace
}  // namespace kavrin
