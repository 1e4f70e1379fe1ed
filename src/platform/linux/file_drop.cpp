#include <gtk/gtk.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/linux/gtk_backend.hpp"

namespace kavrin::platform::gtk {
namespace {

constexpr const char* target_key = "kavrin-file-drop-target";

GdkAtom uri_list() { return gdk_atom_intern_static_string("text/uri-list"); }

bool offers_files(GdkDragContext* context) {
  for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next)
    if (GDK_POINTER_TO_ATOM(target->data) == uri_list()) return true;
  return false;
}

// The local files among the dropped URIs; other URIs are no files.
std::vector<std::string> dropped_paths(GtkSelectionData* selection) {
  std::vector<std::string> paths;
  gchar** uris = gtk_selection_data_get_uris(selection);
  for (gchar** uri = uris; uri && *uri; ++uri) {
    if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
      paths.emplace_back(path);
      g_free(path);
    }
  }
  g_strfreev(uris);
  return paths;
}

// One drag at a time: GTK asks for the dragged URIs on the first motion, the
// page hears of the drag once they have come, and each later motion is an
// "over". GTK sends a leave just before every drop, so a leave is reported
// only once the loop is idle again and no drop has followed it.
class FileDropTarget {
 public:
  FileDropTarget(GtkWidget* view, std::function<void(FileDragEvent)> handler)
      : view_(view), handler_(std::move(handler)) {
    g_signal_connect(view, "drag-motion", G_CALLBACK(&FileDropTarget::on_motion), this);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(&FileDropTarget::on_data), this);
    g_signal_connect(view, "drag-leave", G_CALLBACK(&FileDropTarget::on_leave), this);
    g_signal_connect(view, "drag-drop", G_CALLBACK(&FileDropTarget::on_drop), this);
  }
  // Goes with the web view, whose handlers have gone by then.
  ~FileDropTarget() { reset(); }

 private:
  // Drags that start in the web view itself are the page's own.
  bool is_file_drag(GdkDragContext* context) const {
    return offers_files(context) && gtk_drag_get_source_widget(context) != view_;
  }

  PhysicalPoint window_position(int x, int y) const {
    int window_x = x, window_y = y;
    gtk_widget_translate_coordinates(view_, gtk_widget_get_toplevel(view_), x, y, &window_x,
                                     &window_y);
    int scale = gtk_widget_get_scale_factor(view_);
    return {window_x * scale, window_y * scale};
  }

  void report(FileDragEvent::Kind kind, bool with_paths) {
    FileDragEvent drag{kind, with_paths ? paths_ : std::vector<std::string>{}, position_};
    handler_(std::move(drag));
  }

  void reset() {
    if (leave_source_) g_source_remove(std::exchange(leave_source_, 0));
    if (drag_) g_object_unref(std::exchange(drag_, nullptr));
    paths_.clear();
    received_ = entered_ = dropping_ = false;
  }

  void motion(GdkDragContext* context, int x, int y, guint time) {
    if (context != drag_) {
      reset();
      drag_ = GDK_DRAG_CONTEXT(g_object_ref(context));
      gtk_drag_get_data(view_, context, uri_list(), time);
    }
    if (leave_source_) g_source_remove(std::exchange(leave_source_, 0));
    position_ = window_position(x, y);
    if (entered_) report(FileDragEvent::Kind::over, false);
    GdkDragAction actions = gdk_drag_context_get_actions(context);
    gdk_drag_status(context,
                    actions & GDK_ACTION_COPY ? GDK_ACTION_COPY
                                              : gdk_drag_context_get_suggested_action(context),
                    time);
  }

  void received(GtkSelectionData* selection, guint time) {
    if (!received_) {
      received_ = true;
      paths_ = dropped_paths(selection);
    }
    if (!entered_) {
      entered_ = true;
      report(FileDragEvent::Kind::enter, true);
    }
    if (dropping_) finish_drop(time);
  }

  void drop(int x, int y, guint time) {
    if (leave_source_) g_source_remove(std::exchange(leave_source_, 0));
    position_ = window_position(x, y);
    dropping_ = true;
    // Without the URIs yet, the drop waits for them.
    if (received_) finish_drop(time);
  }

  void finish_drop(guint time) {
    report(FileDragEvent::Kind::drop, true);
    gtk_drag_finish(drag_, TRUE, FALSE, time);
    reset();
  }

  void leave() {
    if (leave_source_) return;
    leave_source_ = g_idle_add(
        +[](gpointer self) -> gboolean {
          auto* target = static_cast<FileDropTarget*>(self);
          target->leave_source_ = 0;
          if (target->entered_) target->report(FileDragEvent::Kind::leave, false);
          target->reset();
          return G_SOURCE_REMOVE;
        },
        this);
  }

  // A handler that returns TRUE, or stops the emission, keeps the drag from
  // the engine's own handlers.
  static gboolean on_motion(GtkWidget*, GdkDragContext* context, int x, int y, guint time,
                            gpointer self) {
    auto* target = static_cast<FileDropTarget*>(self);
    if (!target->is_file_drag(context)) return FALSE;
    target->motion(context, x, y, time);
    return TRUE;
  }
  static void on_data(GtkWidget* view, GdkDragContext* context, int, int,
                      GtkSelectionData* selection, guint, guint time, gpointer self) {
    auto* target = static_cast<FileDropTarget*>(self);
    if (context != target->drag_) return;
    g_signal_stop_emission_by_name(view, "drag-data-received");
    target->received(selection, time);
  }
  static void on_leave(GtkWidget* view, GdkDragContext* context, guint, gpointer self) {
    auto* target = static_cast<FileDropTarget*>(self);
    if (context != target->drag_) return;
    g_signal_stop_emission_by_name(view, "drag-leave");
    target->leave();
  }
  static gboolean on_drop(GtkWidget*, GdkDragContext* context, int x, int y, guint time,
                          gpointer self) {
    auto* target = static_cast<FileDropTarget*>(self);
    if (context != target->drag_) return FALSE;
    target->drop(x, y, time);
    return TRUE;
  }

  GtkWidget* view_;
  std::function<void(FileDragEvent)> handler_;
  GdkDragContext* drag_ = nullptr;
  std::vector<std::string> paths_;
  PhysicalPoint position_;
  guint leave_source_ = 0;
  bool received_ = false;
  bool entered_ = false;
  bool dropping_ = false;
};

}  // namespace

void watch_file_drags(GtkWidget* view, std::function<void(FileDragEvent)> handler) {
  auto* target = new FileDropTarget(view, std::move(handler));
  g_object_set_data_full(
      G_OBJECT(view), target_key, target,
      +[](gpointer data) { delete static_cast<FileDropTarget*>(data); });
}

}  // namespace kavrin::platform::gtk
