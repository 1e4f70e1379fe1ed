#include <glib.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/event_loop.hpp"

namespace kavrin::platform {
namespace {

class GlibMainLoop final : public EventLoop {
 public:
  GlibMainLoop() : loop_(g_main_loop_new(nullptr, FALSE)) {}
  ~GlibMainLoop() override { g_main_loop_unref(loop_); }

  bool post(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    // Always queued, never run inline, even when posted from the loop's thread.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, nullptr);
    g_source_unref(source);
    return true;
  }

  bool request_exit(int code) override {
    return post([this, code] {
      if (exit_requested_) return;
      exit_requested_ = true;
      exit_code_ = code;
      if (on_exit_requested_) on_exit_requested_(code);
      g_main_loop_quit(loop_);
    });
  }

  int run(std::function<void()> on_started, std::function<void(int)> on_exit_requested) override {
    loop_thread_ = std::this_thread::get_id();
    on_exit_requested_ = std::move(on_exit_requested);
    post(std::move(on_started));
    g_main_loop_run(loop_);
    // Tasks posted from now on are refused; the process is about to end.
    std::lock_guard lock(mutex_);
    closed_ = true;
    return exit_code_;
  }

  bool is_loop_thread() const override { return std::this_thread::get_id() == loop_thread_; }

 private:
  GMainLoop* loop_;
  std::mutex mutex_;
  bool closed_ = false;
  bool exit_requested_ = false;
  int exit_code_ = 0;
  std::function<void(int)> on_exit_requested_;
  std::atomic<std::thread::id> loop_thread_{};
};

}  // namespace

std::unique_ptr<EventLoop> make_main_loop() { return std::make_unique<GlibMainLoop>(); }

}  // namespace kavrin::platform
