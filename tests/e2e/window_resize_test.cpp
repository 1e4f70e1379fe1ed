// The frameless window resized by hand under a real window manager: a press
// on a side or a corner of its border and a drag make it larger in that
// direction, while presses just inside the border reach the page; a window
// that is not resizable lets the border's presses through to the page too.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "main/app/window_layer/window.hpp"
#include "support/page_server.hpp"
#include "support/pointer.hpp"
#include "support/virtual_display.hpp"
#include "support/window_app.hpp"

namespace kavrin::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* resize_script = R"js(
  const presses = []
  document.addEventListener('mousedown', (e) => {
    presses.push({ x: e.clientX, y: e.clientY })
    report('presses', presses)
  })
  await report('resize-ready', true)
)js";

struct Geometry {
  platform::PhysicalPoint position;
  platform::PhysicalExtent size;
  friend bool operator==(const Geometry&, const Geometry&) = default;
};

std::ostream& operator<<(std::ostream& out, const Geometry& g) {
  return out << g.size.width << "x" << g.size.height << "+" << g.position.x << "+" << g.position.y;
}

Geometry geometry(App& app) {
  auto read = on_app_loop(app, [&app] {
    auto window = app.windows().find("main");
    return window ? Geometry{window->native().inner_position(), window->native().inner_size()}
                  : Geometry{};
  });
  return read.value_or(Geometry{});
}

// A press at `from` held while the pointer moves by (dx, dy), released once
// the window has the geometry `wanted` (or after a long wait).
Geometry drag_border(const VirtualDisplay& desktop, App& app, platform::PhysicalPoint from, int dx,
                     int dy, const Geometry& wanted) {
  move_pointer(desktop, from.x, from.y);
  xdotool(desktop, {"mousedown", "1"});
  sweep_pointer(desktop, from.x, from.y, from.x + dx, from.y + dy, 6);
  move_pointer_until(desktop, from.x + dx, from.y + dy, [&] { return geometry(app) == wanted; });
  xdotool(desktop, {"mouseup", "1"});
  return geometry(app);
}

// A click at `at` (the page sees it at `at` less the window's position).
void click(const VirtualDisplay& desktop, platform::PhysicalPoint at) {
  move_pointer(desktop, at.x, at.y);
  xdotool(desktop, {"click", "1"});
}

bool page_saw_press(Reports& reports, json press) {
  auto end = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < end) {
    json presses = reports.get("presses");
    if (presses.is_array())
      for (const json& seen : presses)
        if (seen == press) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

struct ResizeRun {
  Geometry before;
  Geometry after_side;
  Geometry after_corner;
  json presses;
};

ResizeRun resize_by_hand(bool resizable) {
  VirtualDisplay desktop;
  desktop.export_to_process();
  fresh_data_home("e2e-window-resize-data");
  PageServer server([](int) { return test_page(resize_script); });
  Reports& reports = server.reports();
  auto app = build_window_app(
      {.service = server.url(),
       .identifier = "app.kavrin.e2e",
       .edit_window = [&](WindowSettings& window) { window.resizable = resizable; }});
  EXPECT_TRUE(app) << app.error();
  if (!app) return {};

  ResizeRun run;
  std::thread driver([&] {
    if (reports.wait("resize-ready", 90s)) {
      Geometry g = run.before = geometry(**app);
      auto [x, y] = g.position;
      int w = static_cast<int>(g.size.width), h = static_cast<int>(g.size.height);

      // Just inside the border, the press is the page's.
      click(desktop, {x + w - 20, y + h / 2});
      page_saw_press(reports, {{"x", w - 20}, {"y", h / 2}});

      // The right side, two pixels in: wider by the pointer's way.
      Geometry wider = g;
      if (resizable) wider.size.width += 120;
      run.after_side = drag_border(desktop, **app, {x + w - 2, y + h / 2}, 120, 0, wider);
      if (!resizable) page_saw_press(reports, {{"x", w - 2}, {"y", h / 2}});

      // The bottom-left corner: wider to the left and taller.
      g = run.after_side;
      w = static_cast<int>(g.size.width), h = static_cast<int>(g.size.height);
      Geometry grown = g;
      if (resizable) {
        grown.position.x -= 80;
        grown.size.width += 80;
        grown.size.height += 60;
      }
      run.after_corner = drag_border(desktop, **app, {x + 1, y + h - 2}, -80, 60, grown);
      if (!resizable) page_saw_press(reports, {{"x", 1}, {"y", h - 2}});
    }
    run.presses = reports.get("presses");
    (*app)->post_exit_request(0);
  });
  EXPECT_EQ(run_event_loop(*app), 0);
  driver.join();
  EXPECT_EQ(reports.get("page-error"), json("<not reported>"));
  return run;
}

TEST(WindowResizeEndToEnd, TheFramelessWindowResizesFromItsSidesAndCorners) {
  ResizeRun run = resize_by_hand(true);
  Geometry wider = run.before;
  wider.size.width += 120;
  EXPECT_EQ(run.after_side, wider);
  Geometry grown = wider;
  grown.position.x -= 80;
  grown.size.width += 80;
  grown.size.height += 60;
  EXPECT_EQ(run.after_corner, grown);
  // Only the press inside the border reached the page.
  int w = static_cast<int>(run.before.size.width), h = static_cast<int>(run.before.size.height);
  EXPECT_EQ(run.presses, (json{{{"x", w - 20}, {"y", h / 2}}}));
}

TEST(WindowResizeEndToEnd, AWindowThatIsNotResizableGivesTheBorderToThePage) {
  ResizeRun run = resize_by_hand(false);
  EXPECT_EQ(run.after_side, run.before);
  EXPECT_EQ(run.after_corner, run.before);
  int w = static_cast<int>(run.before.size.width), h = static_cast<int>(run.before.size.height);
  EXPECT_EQ(run.presses, (json{{{"x", w - 20}, {"y", h / 2}},
                               {{"x", w - 2}, {"y", h / 2}},
                               {{"x", 1}, {"y", h - 2}}}));
}

TEST(WindowResizeEndToEnd, AMaximisedWindowGivesTheBorderToThePage) {
  VirtualDisplay desktop;
  desktop.export_to_process();
  fresh_data_home("e2e-window-resize-data");
  PageServer server([](int) { return test_page(resize_script); });
  Reports& reports = server.reports();
  auto app = build_window_app({.service = server.url(), .identifier = "app.kavrin.e2e"});
  ASSERT_TRUE(app) << app.error();

  bool maximised = false, top_edge = false, restored_border = false;
  std::thread driver([&] {
    if (reports.wait("resize-ready", 90s)) {
      const auto set_maximised = [&](bool on) {
        (void)on_app_loop(**app, [&app, on] {
          if (auto window = (*app)->windows().find("main"))
            on ? window->native().maximize() : window->native().unmaximize();
          return true;
        });
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < end) {
          auto now = on_app_loop(**app, [&app] {
            auto window = (*app)->windows().find("main");
            return window && window->native().is_maximized();
          });
          if (now && *now == on) return true;
          std::this_thread::sleep_for(100ms);
        }
        return false;
      };
      maximised = set_maximised(true);
      // The top row of the page, where a page puts its window buttons.
      Geometry g = geometry(**app);
      const int w = static_cast<int>(g.size.width);
      click(desktop, {g.position.x + w / 2, g.position.y + 1});
      top_edge = page_saw_press(reports, {{"x", w / 2}, {"y", 1}});
      // Restored, the border is back: a press on it is not the page's.
      if (set_maximised(false)) {
        g = geometry(**app);
        const auto h = static_cast<int>(g.size.height);
        const Geometry taller{g.position, {g.size.width, g.size.height + 40}};
        restored_border =
            drag_border(desktop, **app,
                        {g.position.x + static_cast<int>(g.size.width) / 2, g.position.y + h - 2},
                        0, 40, taller) == taller;
      }
    }
    (*app)->post_exit_request(0);
  });
  EXPECT_EQ(run_event_loop(*app), 0);
  driver.join();
  EXPECT_TRUE(maximised);
  EXPECT_TRUE(top_edge) << reports.get("presses");
  EXPECT_TRUE(restored_border);
}

}  // namespace
}  // namespace kavrin::testing
