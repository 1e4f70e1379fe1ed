/*
 * Fills one WindowSettings for the main window, keeping the struct's defaults except label,
 * address, title, size, lower limits, centring and frame; the address is taken as external
 * whatever its scheme.
 */
#include "context/window_settings.hpp"

namespace kavrin {

WindowSettings main_window_settings(const Url& service_url) {
  WindowSettings window;
  window.label = "main";
  window.url = PageAddress{.kind = PageKind::external, .app_path = {}, .url = service_url};
  window.title = "Kavrin";
  window.width = 1360;
  window.height = 860;
  window.min_width = 900;
  window.min_height = 600;
  window.center = true;
  window.decorations = false;  // the page draws its own title bar
  return window;
}

}  // namespace kavrin
