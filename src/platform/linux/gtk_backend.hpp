// What the GTK window, its menus and file drops, the monitor code, the WebKit
// web view and the window platform share inside the Linux backend. Not part
// of the platform interface.
#pragma once

#include <gtk/gtk.h>

#include <optional>

#include "platform/window_platform.hpp"

namespace kavrin::platform::gtk {

// GDK measures in application pixels; physical pixels are those times the
// integer scale of the monitor or widget.
MonitorInfo monitor_info(GdkMonitor* monitor);
std::unique_ptr<Desktop> make_desktop();

std::shared_ptr<NativeWindow> make_window(const NativeWindowOptions& options);
// The container into which a window's web view goes (under the resize border).
GtkContainer* webview_container(NativeWindow& window);
GtkWidget* toplevel(NativeWindow& window);
// Shows the window once its content is in place, when its settings say so.
void show_window(NativeWindow& window);

// Reports the file drags over the web view `view` to `handler`, which lives
// as long as the view, and keeps them from the engine; drags of anything
// else, and drags that start in `view`, stay the engine's.
void watch_file_drags(GtkWidget* view, std::function<void(FileDragEvent)> handler);

// Fills a GtkMenu or GtkMenuBar with `menu`; the shell owns `activated`,
// which every item's activation calls with the item's token. Shortcuts are
// bound in `accelerators` when given, else only shown.
void build_menu_shell(GtkMenuShell* shell, const NativeMenu& menu, MenuActivated activated,
                      GtkAccelGroup* accelerators);
// The same for a submenu, sharing its top shell's `activated`.
void fill_menu_shell(GtkMenuShell* shell, const NativeMenu& menu, MenuActivated* activated,
                     GtkAccelGroup* accelerators);

}  // namespace kavrin::platform::gtk
