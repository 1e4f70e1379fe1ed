/*
 * Lists the desktop's monitors and reads the pointer through GDK's default display. GDK reports
 * rectangles in application pixels, so each one is turned into physical pixels by its monitor's
 * integer scale. monitor_info builds the record for one monitor, and every query on the desktop
 * object goes through it. The queries expect the loop's thread, and they give an empty result when
 * no display is open.
 */
#include <gtk/gtk.h>

#include <cmath>

#include "platform/linux/gtk_backend.hpp"
#include "platform/loop_thread.hpp"

namespace kavrin::platform::gtk {
namespace {

// Scales position and size by the same factor, and clamps a negative width or height to zero
// before the unsigned cast. Example: 10,20 800x600 at scale 2 gives 20,40 1600x1200.
PhysicalRect physical(const GdkRectangle& area, int scale) {
  return {{area.x * scale, area.y * scale},
          {static_cast<std::uint32_t>(std::max(0, area.width * scale)),
           static_cast<std::uint32_t>(std::max(0, area.height * scale))}};
}

class GdkDesktop final : public Desktop {
 public:
  std::vector<MonitorInfo> monitors() override {
    expect_loop_thread();
    std::vector<MonitorInfo> list;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return list;
    int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i)
      list.push_back(monitor_info(gdk_display_get_monitor(display, i)));
    return list;
  }

  std::optional<MonitorInfo> primary_monitor() override {
    expect_loop_thread();
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::nullopt;
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    // X servers without a RandR primary (a virtual display) report none;
    // the first monitor is then the primary one.
    if (!monitor && gdk_display_get_n_monitors(display) > 0)
      monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return std::nullopt;
    return monitor_info(monitor);
  }

  // Takes physical coordinates and tests them against each monitor's physical rect in display
  // order, so where rects overlap the monitor listed first wins.
  std::optional<MonitorInfo> monitor_from_point(std::int32_t x, std::int32_t y) override {
    for (auto& monitor : monitors())
      if (monitor.rect.contains(x, y)) return monitor;
    return std::nullopt;
  }

  CursorPoint cursor_position() override {
    expect_loop_thread();
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return {};
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    double x = 0, y = 0;
    gdk_device_get_position_double(pointer, nullptr, &x, &y);
    GdkMonitor* monitor =
        gdk_display_get_monitor_at_point(display, static_cast<int>(x), static_cast<int>(y));
    // The pointer's position is in application pixels, so it is scaled by the monitor under it, or
    // by 1 when no monitor lies there. Example: 100.5,40 on a scale-2 monitor gives 201,80.
    int scale = monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
    return {x * scale, y * scale};
  }
};

}  // namespace

MonitorInfo monitor_info(GdkMonitor* monitor) {
  MonitorInfo info;
  int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  info.rect = physical(area, scale);
  gdk_monitor_get_workarea(monitor, &area);
  info.work_area = physical(area, scale);
  info.scale_factor = scale;
  // A monitor without a model keeps the default name.
  if (const char* model = gdk_monitor_get_model(monitor)) info.name = model;
  return info;
}

std::unique_ptr<Desktop> make_desktop() { return std::make_unique<GdkDesktop>(); }

}  // namespace kavrin::platform::gtk
