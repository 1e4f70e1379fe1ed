/*
 * Wraps a GTK toplevel as a NativeWindow. The constructor applies the options and builds the
 * widget tree: an outer overlay carries the resize border above a vertical box, and the box holds
 * an optional menu bar and, below it, the inner overlay that receives the web view. It also hooks
 * GTK's close, destroy, window-state and realize signals. Queries read the widget, or the last
 * state GDK reported, and multiply application pixels by the widget's scale. Once GTK destroys the
 * widget, window_ becomes null and methods return defaults or do nothing; the free functions at
 * the end reach the class by static_cast.
 */
#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/gtk_backend.hpp"
#include "platform/loop_thread.hpp"

namespace kavrin::platform::gtk {
namespace {

// The thickness of the resize border of a frameless window, in GTK's
// application pixels (GTK multiplies by the widget's scale itself). Linux
// has no system sizing-frame metric; this matches common window managers.
constexpr int resize_border = 5;

// One strip or corner of the resize border: the edge GTK resizes from, the piece's alignment in
// the overlay (FILL stretches it along a side), and the cursor shown over it.
struct BorderPiece {
  GdkWindowEdge edge;
  GtkAlign halign;
  GtkAlign valign;
  GdkCursorType cursor;
};

// All four edges and the corners, corners last so that they lie above the
// edges they overlap.
constexpr BorderPiece border_pieces[] = {
    {GDK_WINDOW_EDGE_NORTH, GTK_ALIGN_FILL, GTK_ALIGN_START, GDK_TOP_SIDE},
    {GDK_WINDOW_EDGE_SOUTH, GTK_ALIGN_FILL, GTK_ALIGN_END, GDK_BOTTOM_SIDE},
    {GDK_WINDOW_EDGE_WEST, GTK_ALIGN_START, GTK_ALIGN_FILL, GDK_LEFT_SIDE},
    {GDK_WINDOW_EDGE_EAST, GTK_ALIGN_END, GTK_ALIGN_FILL, GDK_RIGHT_SIDE},
    {GDK_WINDOW_EDGE_NORTH_WEST, GTK_ALIGN_START, GTK_ALIGN_START, GDK_TOP_LEFT_CORNER},
    {GDK_WINDOW_EDGE_NORTH_EAST, GTK_ALIGN_END, GTK_ALIGN_START, GDK_TOP_RIGHT_CORNER},
    {GDK_WINDOW_EDGE_SOUTH_WEST, GTK_ALIGN_START, GTK_ALIGN_END, GDK_BOTTOM_LEFT_CORNER},
    {GDK_WINDOW_EDGE_SOUTH_EAST, GTK_ALIGN_END, GTK_ALIGN_END, GDK_BOTTOM_RIGHT_CORNER},
};

class GtkNativeWindow final : public NativeWindow {
 public:
  // Copies only the options that are read after construction; the constructor applies the rest
  // straight to GTK.
  explicit GtkNativeWindow(const NativeWindowOptions& options)
      : theme_(options.theme),
        visible_(options.visible),
        focus_(options.focus),
        maximizable_(options.maximizable),
        minimizable_(options.minimizable) {
    expect_loop_thread();
    const NativeWindowOptions& s = options;
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* w = GTK_WINDOW(window_);
    gtk_window_set_title(w, s.title.c_str());
    // A request in application pixels; the window manager can still choose another size.
    gtk_window_set_default_size(w, static_cast<int>(s.width), static_cast<int>(s.height));
    GdkGeometry limits{};
    int hints = 0;
    // A hint is set only when at least one of its sides is given. A missing side defaults to 0 for
    // the minimum and G_MAXSHORT for the maximum. Example: max_width 800 alone gives a maximum of
    // 800 x G_MAXSHORT.
    if (s.min_width || s.min_height) {
      limits.min_width = static_cast<int>(s.min_width.value_or(0));
      limits.min_height = static_cast<int>(s.min_height.value_or(0));
      hints |= GDK_HINT_MIN_SIZE;
    }
    if (s.max_width || s.max_height) {
      limits.max_width = static_cast<int>(s.max_width.value_or(G_MAXSHORT));
      limits.max_height = static_cast<int>(s.max_height.value_or(G_MAXSHORT));
      hints |= GDK_HINT_MAX_SIZE;
    }
    if (hints)
      gtk_window_set_geometry_hints(w, nullptr, &limits, static_cast<GdkWindowHints>(hints));
    gtk_window_set_resizable(w, s.resizable);
    gtk_window_set_decorated(w, s.decorations);
    gtk_window_set_deletable(w, s.closable);
    gtk_window_set_skip_taskbar_hint(w, s.skip_taskbar);
    gtk_window_set_keep_above(w, s.always_on_top);
    gtk_window_set_keep_below(w, s.always_on_bottom);
    gtk_window_set_accept_focus(w, s.focusable);
    gtk_window_set_focus_on_map(w, s.focus);
    if (s.visible_on_all_workspaces) gtk_window_stick(w);
    if (s.fullscreen) gtk_window_fullscreen(w);
    if (s.maximized) gtk_window_maximize(w);
    // A request to the window manager in application pixels, made before the window is shown.
    if (options.position)
      gtk_window_move(w, static_cast<int>(options.position->first),
                      static_cast<int>(options.position->second));
    set_icon(options.icon);

    // The resize border lies over everything; below it a menu bar, when the
    // page sets one, and the web view filling the rest.
    overlay_ = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(window_), overlay_);
    box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(overlay_), box_);
    content_ = gtk_overlay_new();
    gtk_box_pack_end(GTK_BOX(box_), content_, TRUE, TRUE, 0);
    // Elsewhere the system's sizing frame and shadow give a frameless window
    // its sides and bottom; a frameless GTK window has neither, so its border
    // runs along every edge whatever "shadow" says.
    if (!s.decorations) add_border();

    // Returning TRUE keeps the window open. With no close handler set, every close request is
    // allowed.
    g_signal_connect(window_, "delete-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                       auto* window = static_cast<GtkNativeWindow*>(self);
                       bool allowed = !window->close_handler_ || window->close_handler_();
                       return allowed ? FALSE : TRUE;  // FALSE: GTK destroys the window
                     }),
                     this);
    // window_ is cleared before the handler runs, so anything the handler calls sees the window as
    // gone. The handler is moved out, so it runs at most once.
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       auto* window = static_cast<GtkNativeWindow*>(self);
                       window->window_ = nullptr;
                       if (auto handler = std::move(window->destroyed_handler_)) handler();
                     }),
                     this);
    // Caches the latest state from GDK. Until the first event no flag is set, so fullscreen,
    // minimized and always-on-top all read false.
    g_signal_connect(
        window_, "window-state-event",
        G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer self) -> gboolean {
          static_cast<GtkNativeWindow*>(self)->state_ = event->new_window_state;
          return FALSE;
        }),
        this);
    // The GdkWindow exists only after realize, so the window manager functions can be applied only
    // at that point.
    g_signal_connect(window_, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer self) {
                       static_cast<GtkNativeWindow*>(self)->apply_functions(widget);
                     }),
                     this);
  }

  ~GtkNativeWindow() override {
    // The last reference may go on any thread; GTK is called only while
    // something of the window is left.
    if (accelerators_ || window_) expect_loop_thread();
    // The window holds a reference to the group, so the group is released here only after the
    // loop-thread check.
    if (accelerators_) g_object_unref(accelerators_);
    // Disconnecting first keeps the destroy handler from calling back into this object while it is
    // being torn down.
    if (window_) {
      g_signal_handlers_disconnect_by_data(window_, this);
      gtk_widget_destroy(window_);
    }
  }

  GtkWidget* widget() const { return window_; }
  // Does nothing for a window created invisible. focus_ decides whether the window is also raised
  // and given focus.
  void show() {
    expect_loop_thread();
    if (!window_ || !visible_) return;
    gtk_widget_show_all(window_);
    if (focus_) gtk_window_present(GTK_WINDOW(window_));
  }
  GtkContainer* container() const { return GTK_CONTAINER(content_); }

  double scale_factor() override {
    expect_loop_thread();
    return window_ ? gtk_widget_get_scale_factor(window_) : 1;
  }

  // Screen origin of the client area, scaled by the widget. Example: 100,50 at scale 2 gives
  // 200,100. Gives 0,0 before the window is realized.
  PhysicalPoint inner_position() override {
    expect_loop_thread();
    GdkWindow* gdk = gdk_window();
    if (!gdk) return {};
    int x = 0, y = 0;
    gdk_window_get_origin(gdk, &x, &y);
    return {x * scale(), y * scale()};
  }
  // The frame extents include the window manager's decorations. Before realize, this falls back to
  // the inner position.
  PhysicalPoint outer_position() override {
    expect_loop_thread();
    GdkRectangle frame;
    if (!frame_extents(frame)) return inner_position();
    return {frame.x * scale(), frame.y * scale()};
  }
  // Uses the realized GdkWindow's size, and before realize the size GtkWindow reports.
  PhysicalExtent inner_size() override {
    expect_loop_thread();
    if (!window_) return {};
    int width = 0, height = 0;
    if (GdkWindow* gdk = gdk_window()) {
      width = gdk_window_get_width(gdk);
      height = gdk_window_get_height(gdk);
    } else {
      gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
    }
    return extent(width, height);
  }
  PhysicalExtent outer_size() override {
    expect_loop_thread();
    GdkRectangle frame;
    if (!frame_extents(frame)) return inner_size();
    return extent(frame.width, frame.height);
  }
  // Fullscreen, minimized and always-on-top read the cached state_; the other queries ask GTK
  // directly.
  bool is_fullscreen() override {
    expect_loop_thread();
    return state_ & GDK_WINDOW_STATE_FULLSCREEN;
  }
  bool is_minimized() override {
    expect_loop_thread();
    return state_ & GDK_WINDOW_STATE_ICONIFIED;
  }
  bool is_maximized() override {
    expect_loop_thread();
    return window_ && gtk_window_is_maximized(GTK_WINDOW(window_));
  }
  bool is_focused() override {
    expect_loop_thread();
    return window_ && gtk_window_is_active(GTK_WINDOW(window_));
  }
  bool is_decorated() override {
    expect_loop_thread();
    return window_ && gtk_window_get_decorated(GTK_WINDOW(window_));
  }
  bool is_resizable() override {
    expect_loop_thread();
    return window_ && gtk_window_get_resizable(GTK_WINDOW(window_));
  }
  bool is_maximizable() override {
    expect_loop_thread();
    return maximizable_;
  }
  bool is_minimizable() override {
    expect_loop_thread();
    return minimizable_;
  }
  bool is_closable() override {
    expect_loop_thread();
    return window_ && gtk_window_get_deletable(GTK_WINDOW(window_));
  }
  bool is_visible() override {
    expect_loop_thread();
    return window_ && gtk_widget_get_visible(window_);
  }
  bool is_enabled() override {
    expect_loop_thread();
    return window_ && gtk_widget_get_sensitive(window_);
  }
  bool is_always_on_top() override {
    expect_loop_thread();
    return state_ & GDK_WINDOW_STATE_ABOVE;
  }
  std::string title() override {
    expect_loop_thread();
    const char* title = window_ ? gtk_window_get_title(GTK_WINDOW(window_)) : nullptr;
    return title ? title : "";
  }
  // A theme given in the options wins. Otherwise the result is dark when GTK prefers a dark
  // variant or when the theme name contains "dark" in any letter case. Example: "Adwaita-Dark"
  // lowercases to "adwaita-dark" and reads as dark.
  Theme theme() override {
    expect_loop_thread();
    if (theme_) return *theme_;
    GtkSettings* settings = gtk_settings_get_default();
    gboolean prefer_dark = FALSE;
    gchar* name = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
                 &name, nullptr);
    std::string theme_name = name ? name : "";
    g_free(name);
    std::transform(theme_name.begin(), theme_name.end(), theme_name.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return prefer_dark || theme_name.find("dark") != std::string::npos ? Theme::dark : Theme::light;
  }
  std::optional<MonitorInfo> current_monitor() override {
    expect_loop_thread();
    GdkWindow* gdk = gdk_window();
    if (!gdk) return std::nullopt;
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk);
    if (!monitor) return std::nullopt;
    return monitor_info(monitor);
  }

  void minimize() override {
    expect_loop_thread();
    if (window_) gtk_window_iconify(GTK_WINDOW(window_));
  }
  void unminimize() override {
    expect_loop_thread();
    if (window_) gtk_window_deiconify(GTK_WINDOW(window_));
  }
  void maximize() override {
    expect_loop_thread();
    if (window_) gtk_window_maximize(GTK_WINDOW(window_));
  }
  void unmaximize() override {
    expect_loop_thread();
    if (window_) gtk_window_unmaximize(GTK_WINDOW(window_));
  }
  void set_focus() override {
    expect_loop_thread();
    if (window_) gtk_window_present_with_time(GTK_WINDOW(window_), GDK_CURRENT_TIME);
  }
  // Starts a move with button 1 from the pointer's current position in application pixels.
  void start_dragging() override {
    expect_loop_thread();
    if (!window_) return;
    GdkDisplay* display = gtk_widget_get_display(window_);
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, x, y, GDK_CURRENT_TIME);
  }
  void hide() override {
    expect_loop_thread();
    if (window_) gtk_widget_hide(window_);
  }
  // Goes through delete-event and the close handler. destroy() skips both and reaches the
  // destroyed handler through the destroy signal.
  void request_close() override {
    expect_loop_thread();
    if (window_) gtk_window_close(GTK_WINDOW(window_));
  }
  void destroy() override {
    expect_loop_thread();
    if (window_) gtk_widget_destroy(window_);
  }
  // Fails while the window is unrealized or hidden, because the menu needs a shown GdkWindow to
  // anchor to. The menu lives until it is dismissed, when the idle callback destroys it.
  Result<void> popup_menu(const NativeMenu& menu, std::optional<PhysicalPoint> position,
                          MenuActivated activated) override {
    expect_loop_thread();
    GdkWindow* gdk = gdk_window();
    if (!gdk || !gtk_widget_get_visible(window_)) return fail("the window is not shown");
    GtkWidget* popup = gtk_menu_new();
    build_menu_shell(GTK_MENU_SHELL(popup), menu, std::move(activated), nullptr);
    gtk_menu_attach_to_widget(GTK_MENU(popup), window_, nullptr);
    // GTK activates the picked item after the menu has closed, so the menu
    // goes only once the loop is idle again.
    g_signal_connect(popup, "deactivate", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                       g_idle_add(
                           +[](gpointer data) -> gboolean {
                             gtk_widget_destroy(GTK_WIDGET(data));
                             g_object_unref(data);
                             return G_SOURCE_REMOVE;
                           },
                           g_object_ref(widget));
                     }),
                     nullptr);
    gtk_widget_show_all(popup);
    GdkDevice* pointer =
        gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(gdk)));
    GdkRectangle at{0, 0, 1, 1};
    if (position) {
      // A given position is taken as physical pixels relative to the window, so it is divided by
      // the scale with truncation. Example: 301,200 at scale 2 puts the menu at 150,100.
      at.x = position->x / scale();
      at.y = position->y / scale();
    } else {
      // Without a position, the menu opens at the pointer, read relative to the window.
      gdk_window_get_device_position(gdk, pointer, &at.x, &at.y, nullptr);
    }
    // The page's call is no input event; GTK takes its grab from a stand-in
    // press of the pointer.
    GdkEvent* trigger = gdk_event_new(GDK_BUTTON_PRESS);
    // The event carries its own reference to the window, and gdk_event_free releases it.
    trigger->button.window = GDK_WINDOW(g_object_ref(gdk));
    trigger->button.time = GDK_CURRENT_TIME;
    gdk_event_set_device(trigger, pointer);
    gtk_menu_popup_at_rect(GTK_MENU(popup), gdk, &at, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, trigger);
    gdk_event_free(trigger);
    return {};
  }

  // Removes the old bar and accelerator group first, so an empty optional leaves the window with
  // neither. A new bar is packed at the top of the box, above the content overlay, and its
  // shortcuts are bound in the new group.
  Result<void> set_menu_bar(std::optional<NativeMenu> menu, MenuActivated activated) override {
    expect_loop_thread();
    if (!window_) return fail("the window has gone");
    if (menu_bar_) gtk_widget_destroy(std::exchange(menu_bar_, nullptr));
    if (accelerators_) {
      gtk_window_remove_accel_group(GTK_WINDOW(window_), accelerators_);
      g_object_unref(std::exchange(accelerators_, nullptr));
    }
    if (!menu) return {};
    accelerators_ = gtk_accel_group_new();
    gtk_window_add_accel_group(GTK_WINDOW(window_), accelerators_);
    menu_bar_ = gtk_menu_bar_new();
    build_menu_shell(GTK_MENU_SHELL(menu_bar_), *menu, std::move(activated), accelerators_);
    gtk_box_pack_start(GTK_BOX(box_), menu_bar_, FALSE, FALSE, 0);
    gtk_widget_show_all(menu_bar_);
    return {};
  }

  void on_close_requested(std::function<bool()> handler) override {
    expect_loop_thread();
    close_handler_ = std::move(handler);
  }
  void on_destroyed(std::function<void()> handler) override {
    expect_loop_thread();
    destroyed_handler_ = std::move(handler);
  }

 private:
  GdkWindow* gdk_window() const { return window_ ? gtk_widget_get_window(window_) : nullptr; }
  int scale() const { return window_ ? gtk_widget_get_scale_factor(window_) : 1; }
  PhysicalExtent extent(int width, int height) const {
    return {static_cast<std::uint32_t>(std::max(0, width * scale())),
            static_cast<std::uint32_t>(std::max(0, height * scale()))};
  }
  bool frame_extents(GdkRectangle& frame) const {
    GdkWindow* gdk = gdk_window();
    if (!gdk) return false;
    gdk_window_get_frame_extents(gdk, &frame);
    return true;
  }

  // Skips an icon with zero width or height, or one whose buffer holds fewer than width*height*4
  // bytes. Example: 16x16 needs 1024 bytes, read as straight RGBA rows 64 bytes apart.
  void set_icon(const Image& icon) {
    if (icon.width == 0 || icon.height == 0 ||
        icon.rgba.size() < std::size_t{icon.width} * icon.height * 4)
      return;
    GBytes* bytes = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                  static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
    gtk_window_set_icon(GTK_WINDOW(window_), pixbuf);
    g_object_unref(pixbuf);
    g_bytes_unref(bytes);
  }

  // The window manager's buttons follow the minimizable and maximizable flags.
  void apply_functions(GtkWidget* widget) {
    GdkWindow* gdk = gtk_widget_get_window(widget);
    // Move, resize and close are always offered; minimize and maximize only when the options allow
    // them.
    int functions = GDK_FUNC_MOVE | GDK_FUNC_RESIZE | GDK_FUNC_CLOSE;
    if (minimizable_) functions |= GDK_FUNC_MINIMIZE;
    if (maximizable_) functions |= GDK_FUNC_MAXIMIZE;
    gdk_window_set_functions(gdk, static_cast<GdkWMFunction>(functions));
  }

  // Transparent input-only pieces over the web view; a press in one starts
  // the system's resize in its direction. They are shown only while the
  // window is resizable: an overlay's pass-through would not reach the input
  // windows of the pieces themselves, so a hidden piece is what lets every
  // event through to the web view.
  void add_border() {
    // Edges are 5 application pixels thick and stretch along their side. Corners are 5x5.
    for (const BorderPiece& piece : border_pieces) {
      GtkWidget* box = gtk_event_box_new();
      gtk_event_box_set_visible_window(GTK_EVENT_BOX(box), FALSE);
      gtk_widget_set_halign(box, piece.halign);
      gtk_widget_set_valign(box, piece.valign);
      // A stretched axis requests -1, its natural size, so FILL alignment spans the whole side.
      bool horizontal = piece.halign == GTK_ALIGN_FILL;
      bool vertical = piece.valign == GTK_ALIGN_FILL;
      gtk_widget_set_size_request(box, horizontal ? -1 : resize_border,
                                  vertical ? -1 : resize_border);
      gtk_widget_add_events(box, GDK_BUTTON_PRESS_MASK | GDK_ENTER_NOTIFY_MASK);
      g_object_set_data(G_OBJECT(box), "kavrin-edge", GINT_TO_POINTER(piece.edge));
      g_object_set_data(G_OBJECT(box), "kavrin-cursor", GINT_TO_POINTER(piece.cursor));
      g_signal_connect(
          box, "button-press-event",
          G_CALLBACK(+[](GtkWidget* box, GdkEventButton* event, gpointer self) -> gboolean {
            auto* window = static_cast<GtkNativeWindow*>(self);
            // Only a primary-button press on a live, resizable window starts a resize. Any other
            // press returns FALSE and is left unhandled here.
            if (!window->window_ || event->button != GDK_BUTTON_PRIMARY || !window->is_resizable())
              return FALSE;
            auto edge = static_cast<GdkWindowEdge>(
                GPOINTER_TO_INT(g_object_get_data(G_OBJECT(box), "kavrin-edge")));
            gtk_window_begin_resize_drag(GTK_WINDOW(window->window_), edge, event->button,
                                         static_cast<int>(event->x_root),
                                         static_cast<int>(event->y_root), event->time);
            return TRUE;
          }),
          this);
      g_signal_connect(
          box, "enter-notify-event",
          G_CALLBACK(+[](GtkWidget* box, GdkEventCrossing* event, gpointer) -> gboolean {
            // Puts the piece's resize cursor on the GdkWindow that received the crossing.
            auto type = static_cast<GdkCursorType>(
                GPOINTER_TO_INT(g_object_get_data(G_OBJECT(box), "kavrin-cursor")));
            GdkCursor* cursor =
                gdk_cursor_new_for_display(gdk_window_get_display(event->window), type);
            gdk_window_set_cursor(event->window, cursor);
            g_object_unref(cursor);
            return FALSE;
          }),
          nullptr);
      // Keeps show()'s gtk_widget_show_all from revealing pieces that show_border has hidden.
      gtk_widget_set_no_show_all(box, TRUE);
      gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), box);
      border_.push_back(box);
    }
    show_border();
    // Visibility is checked again whenever resizability or the maximized state changes.
    for (const char* change : {"notify::resizable", "notify::is-maximized"}) {
      g_signal_connect(window_, change, G_CALLBACK(+[](GObject*, GParamSpec*, gpointer self) {
                         static_cast<GtkNativeWindow*>(self)->show_border();
                       }),
                       this);
    }
  }
  // A maximised window has no edge to size it by: its border would only
  // take presses from the page.
  void show_border() {
    const bool shown = is_resizable() && !is_maximized();
    for (GtkWidget* piece : border_) gtk_widget_set_visible(piece, shown);
  }

  GtkWidget* window_ = nullptr;
  GtkWidget* overlay_ = nullptr;
  GtkWidget* box_ = nullptr;
  GtkWidget* content_ = nullptr;
  GtkWidget* menu_bar_ = nullptr;
  std::vector<GtkWidget*> border_;  // owned by the overlay
  GtkAccelGroup* accelerators_ = nullptr;
  // Flags from the latest window-state-event.
  GdkWindowState state_ = GdkWindowState(0);
  // Unset means the theme follows GTK's settings.
  std::optional<Theme> theme_;
  bool visible_;
  bool focus_;
  bool maximizable_;
  bool minimizable_;
  std::function<bool()> close_handler_;
  std::function<void()> destroyed_handler_;
};

}  // namespace

std::shared_ptr<NativeWindow> make_window(const NativeWindowOptions& options) {
  return std::make_shared<GtkNativeWindow>(options);
}

// Valid only for windows made by make_window, because the static_cast assumes that class.
GtkContainer* webview_container(NativeWindow& window) {
  return static_cast<GtkNativeWindow&>(window).container();
}

GtkWidget* toplevel(NativeWindow& window) { return static_cast<GtkNativeWindow&>(window).widget(); }

void show_window(NativeWindow& window) { static_cast<GtkNativeWindow&>(window).show(); }

}  // namespace kavrin::platform::gtk
