#include <glib.h>

#include "platform/loop_thread.hpp"
#include "platform/queued_event_loop.hpp"

namespace kavrin::platform {
namespace {

// The queue's wake-up is an idle source on the GLib default main context,
// which GTK's windows share.
class GlibMainLoop final : public QueuedEventLoop {
 public:
  GlibMainLoop() : loop_(g_main_loop_new(nullptr, FALSE)) {}

  ~GlibMainLoop() override {
    // A wake-up still pending must not reach a loop that is gone.
    if (source_ != nullptr) {
      g_source_destroy(source_);
      g_source_unref(source_);
    }
    g_main_loop_unref(loop_);
  }

  int run(std::function<void()> on_started, std::function<void(int)> on_exit_requested) override {
    begin_running(std::move(on_started), std::move(on_exit_requested));
    g_main_loop_run(loop_);
    return end_running();
  }

 private:
  bool wake() override {
    if (source_ != nullptr) g_source_unref(source_);
    source_ = g_idle_source_new();
    g_source_set_priority(source_, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source_,
        [](gpointer self) -> gboolean {
          static_cast<GlibMainLoop*>(self)->run_queued();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_source_attach(source_, nullptr);
    return true;
  }

  void quit() override { g_main_loop_quit(loop_); }

  GMainLoop* loop_;
  GSource* source_ = nullptr;  // the latest wake-up, under the queue's lock
};

}  // namespace

std::unique_ptr<EventLoop> make_main_loop() {
  // GTK's windows belong to this thread from now on.
  remember_loop_thread();
  return std::make_unique<GlibMainLoop>();
}

}  // namespace kavrin::platform
