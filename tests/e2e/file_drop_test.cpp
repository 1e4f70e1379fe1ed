// Files dropped on the real window: a window of the test's own offers a file
// as a file manager does, the pointer drags it onto the web view, and the
// page hears the drag as the window's events (or, with drag-and-drop off,
// the web engine hands the file to the page's own drop handler).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/page_server.hpp"
#include "support/pointer.hpp"
#include "support/virtual_display.hpp"
#include "support/window_app.hpp"
#include "test_paths.hpp"

namespace kavrin::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// Every drag event the window sends, and every drag event the engine gives
// the page itself, each list reported whenever it grows.
constexpr const char* drop_script = R"js(
  const heard = []
  for (const name of ['drag-enter', 'drag-over', 'drag-drop', 'drag-leave']) {
    await window.__KAVRIN__.event.listen('kavrin://' + name, (e) => {
      heard.push({ event: e.event, payload: e.payload })
      report('heard', heard)
    }, { target: { kind: 'Window', label: 'main' } })
  }
  document.addEventListener('dragover', (e) => e.preventDefault())
  const engine = []
  for (const type of ['dragenter', 'drop']) {
    document.addEventListener(type, (e) => {
      e.preventDefault()
      engine.push({ type, types: [...e.dataTransfer.types] })
      report('engine', engine)
    })
  }
  await report('drop-ready', await K.invoke('plugin:window|inner_position'))
)js";

// A small window that offers one file for dragging, as text/uri-list.
class FileDragSource {
 public:
  explicit FileDragSource(const fs::path& file) {
    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    uri_ = uri;
    g_free(uri);
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), "drag source");
    gtk_window_set_default_size(GTK_WINDOW(window_), 200, 60);
    gtk_window_move(GTK_WINDOW(window_), 20, 20);
    handle_ = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(handle_), gtk_label_new(file.filename().c_str()));
    GtkTargetEntry target{const_cast<char*>("text/uri-list"), 0, 0};
    gtk_drag_source_set(handle_, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
    g_signal_connect(handle_, "drag-data-get", G_CALLBACK(&FileDragSource::give_uri), this);
    gtk_container_add(GTK_CONTAINER(window_), handle_);
    gtk_widget_show_all(window_);
  }
  ~FileDragSource() { gtk_widget_destroy(window_); }

  // The middle of the handle on the screen, once it is shown; on the loop.
  std::optional<std::pair<int, int>> middle() const {
    GdkWindow* gdk = gtk_widget_get_window(handle_);
    if (!gdk || !gtk_widget_get_mapped(handle_)) return std::nullopt;
    int x = 0, y = 0;
    gdk_window_get_origin(gdk, &x, &y);
    GtkAllocation area;
    gtk_widget_get_allocation(handle_, &area);
    return std::pair{x + area.x + area.width / 2, y + area.y + area.height / 2};
  }

 private:
  static void give_uri(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint,
                       gpointer self) {
    gchar* uris[] = {static_cast<FileDragSource*>(self)->uri_.data(), nullptr};
    gtk_selection_data_set_uris(data, uris);
  }

  std::string uri_;
  GtkWidget* window_ = nullptr;
  GtkWidget* handle_ = nullptr;
};

// What the page reported under `name` satisfies `wanted`, within `limit`.
bool page_reports(Reports& reports, const std::string& name,
                  const std::function<bool(const json&)>& wanted,
                  std::chrono::milliseconds limit = 60s) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    json value = reports.get(name);
    if (value.is_array() && wanted(value)) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

std::size_t count_of(const json& heard, const std::string& event) {
  std::size_t count = 0;
  if (!heard.is_array()) return count;
  for (const json& entry : heard) count += entry.value("event", "") == event;
  return count;
}

struct DropRun {
  json heard;
  json engine;
  json inner;
  std::pair<int, int> dropped_at;
};

// Drags the file from the source onto the window and drops it there; with
// `then_leave`, drags it in a second time and back out.
DropRun drop_file(const fs::path& file, bool drag_drop_enabled, bool then_leave) {
  VirtualDisplay desktop;
  desktop.export_to_process();
  fresh_data_home("e2e-file-drop-data");
  PageServer server([](int) { return test_page(drop_script); });
  Reports& reports = server.reports();
  auto app = build_window_app({.service = server.url(),
                               .identifier = "app.kavrin.e2e",
                               .edit_window = [&](WindowSettings& window) {
                                 window.drag_drop_enabled = drag_drop_enabled;
                               }});
  EXPECT_TRUE(app) << app.error();
  if (!app) return {};
  EXPECT_TRUE(gtk_init_check(nullptr, nullptr));
  auto source = std::make_unique<FileDragSource>(file);

  DropRun run;
  std::thread driver([&] {
    auto inner = reports.wait("drop-ready", 90s);
    std::optional<std::pair<int, int>> from;
    for (auto end = std::chrono::steady_clock::now() + 60s;
         !from && std::chrono::steady_clock::now() < end;) {
      from = on_app_loop(**app, [&] { return source->middle(); }).value_or(std::nullopt);
      if (!from) std::this_thread::sleep_for(100ms);
    }
    if (inner && from) {
      run.inner = *inner;
      auto [sx, sy] = *from;
      int x = (*inner)["x"].get<int>() + 400, y = (*inner)["y"].get<int>() + 300;
      move_pointer(desktop, sx, sy);
      xdotool(desktop, {"mousedown", "1"});
      sweep_pointer(desktop, sx, sy, sx + 40, sy, 4);  // past the drag threshold
      sweep_pointer(desktop, sx + 40, sy, x, y, 8);
      auto entered = [&](std::size_t times) {
        return [&, times] {
          return drag_drop_enabled ? count_of(reports.get("heard"), "kavrin://drag-enter") >= times
                                   : reports.get("engine").is_array();
        };
      };
      move_pointer_until(desktop, x, y, entered(1));
      // A last motion, then the drop where it ended.
      move_pointer_until(desktop, x + 30, y + 20, [&] {
        return !drag_drop_enabled || count_of(reports.get("heard"), "kavrin://drag-over") > 0;
      });
      run.dropped_at = {x + 30, y + 20};
      xdotool(desktop, {"mouseup", "1"});
      if (drag_drop_enabled)
        page_reports(reports, "heard",
                     [](const json& h) { return count_of(h, "kavrin://drag-drop") > 0; });
      else
        page_reports(reports, "engine", [](const json& e) {
          for (const json& entry : e)
            if (entry["type"] == "drop") return true;
          return false;
        });

      if (then_leave) {
        move_pointer(desktop, sx, sy);
        xdotool(desktop, {"mousedown", "1"});
        sweep_pointer(desktop, sx, sy, sx + 40, sy, 4);
        sweep_pointer(desktop, sx + 40, sy, x, y, 8);
        move_pointer_until(desktop, x, y, entered(2));
        sweep_pointer(desktop, x, y, sx, sy, 8);
        move_pointer_until(desktop, sx, sy, [&] {
          return count_of(reports.get("heard"), "kavrin://drag-leave") > 0;
        });
        xdotool(desktop, {"mouseup", "1"});
      }
    }
    run.heard = reports.get("heard");
    run.engine = reports.get("engine");
    (*app)->post_exit_request(0);
  });
  EXPECT_EQ(run_event_loop(*app), 0);
  driver.join();
  source.reset();
  EXPECT_EQ(reports.get("page-error"), json("<not reported>"));
  return run;
}

fs::path file_to_drop() {
  auto folder = fs::path(KAVRIN_BINARY_DIR) / "e2e-file-drop";
  fs::create_directories(folder);
  auto file = folder / "Отчёт за май.txt";  // a space and letters that a URI escapes
  std::ofstream(file) << "Kavrin\n";
  return file;
}

TEST(FileDropEndToEnd, DroppedFilesReachThePageAsWindowEvents) {
  fs::path file = file_to_drop();
  DropRun run = drop_file(file, true, true);
  ASSERT_TRUE(run.heard.is_array()) << run.heard;
  const json& heard = run.heard;
  json paths = json::array({file.string()});

  // Enter with the file where the pointer came in, motions, then the drop at
  // the pointer's last place in the window; GTK's leave before every drop
  // never reaches the page.
  ASSERT_GE(heard.size(), 3u) << heard;
  EXPECT_EQ(heard[0]["event"], "kavrin://drag-enter") << heard;
  EXPECT_EQ(heard[0]["payload"]["paths"], paths) << heard;
  EXPECT_TRUE(heard[0]["payload"]["position"].is_object()) << heard;
  std::size_t drop = 0;
  while (drop < heard.size() && heard[drop]["event"] != "kavrin://drag-drop") ++drop;
  ASSERT_LT(drop, heard.size()) << heard;
  for (std::size_t i = 1; i < drop; ++i) {
    EXPECT_EQ(heard[i]["event"], "kavrin://drag-over") << heard;
    EXPECT_EQ(heard[i]["payload"].size(), 1u) << heard;  // the position only
  }
  json at{{"x", run.dropped_at.first - run.inner["x"].get<int>()},
          {"y", run.dropped_at.second - run.inner["y"].get<int>()}};
  EXPECT_EQ(heard[drop]["payload"], (json{{"paths", paths}, {"position", at}})) << heard;

  // The second drag comes in and goes out again: enter, then leave.
  ASSERT_GT(heard.size(), drop + 1) << heard;
  EXPECT_EQ(heard[drop + 1]["event"], "kavrin://drag-enter") << heard;
  EXPECT_EQ(heard.back(), (json{{"event", "kavrin://drag-leave"}, {"payload", nullptr}})) << heard;
  EXPECT_EQ(count_of(heard, "kavrin://drag-leave"), 1u) << heard;

  // The engine's own handling of the drag was kept out.
  EXPECT_EQ(run.engine, json("<not reported>"));
}

TEST(FileDropEndToEnd, WithDragDropOffTheEngineHandsTheFileToThePage) {
  fs::path file = file_to_drop();
  DropRun run = drop_file(file, false, false);
  EXPECT_EQ(run.heard, json("<not reported>"));
  // WebKitGTK gives a page a dragged file: URI as a link, not as a file.
  ASSERT_TRUE(run.engine.is_array()) << run.engine;
  EXPECT_EQ(run.engine.front()["type"], "dragenter") << run.engine;
  EXPECT_EQ(run.engine.back()["type"], "drop") << run.engine;
  EXPECT_NE(run.engine.back()["types"].dump().find("text/uri-list"), std::string::npos)
      << run.engine;
}

}  // namespace
}  // namespace kavrin::testing
