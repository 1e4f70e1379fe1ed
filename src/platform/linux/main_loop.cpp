#include <glib.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/event_loop.hpp"

namespace kavrin::platform {
namespace {

// Posted tasks wait in a queue of our own, under our own mutex, and one idle
// source runs them in order, one per dispatch so window events still get
// their turn. The hand-over from a worker to the loop thus goes through a
// lock every thread checker can see, not only through GLib's internals.
class GlibMainLoop final : public EventLoop {
 public:
  GlibMainLoop() : loop_(g_main_loop_new(nullptr, FALSE)) {}

  ~GlibMainLoop() override {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    if (source_ != nullptr) {
      g_source_destroy(source_);
      g_source_unref(source_);
    }
    g_main_loop_unref(loop_);
  }

  bool post(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    // Always queued, never run inline, even when posted from the loop's thread.
    tasks_.push_back(std::move(task));
    if (!scheduled_) {
      scheduled_ = true;
      if (source_ != nullptr) g_source_unref(source_);
      source_ = g_idle_source_new();
      g_source_set_priority(source_, G_PRIORITY_DEFAULT);
      g_source_set_callback(source_, &GlibMainLoop::run_next, this, nullptr);
      g_source_attach(source_, nullptr);
    }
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
  static gboolean run_next(gpointer data) {
    auto* self = static_cast<GlibMainLoop*>(data);
    std::function<void()> task;
    bool more = false;
    {
      std::lock_guard lock(self->mutex_);
      if (self->tasks_.empty()) {
        self->scheduled_ = false;
        return G_SOURCE_REMOVE;
      }
      task = std::move(self->tasks_.front());
      self->tasks_.pop_front();
      more = !self->tasks_.empty();
      // Decided under the lock: a task posted from now on schedules anew.
      if (!more) self->scheduled_ = false;
    }
    task();
    return more ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
  }

  GMainLoop* loop_;
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  bool scheduled_ = false;
  GSource* source_ = nullptr;
  bool closed_ = false;
  bool exit_requested_ = false;
  int exit_code_ = 0;
  std::function<void(int)> on_exit_requested_;
  std::atomic<std::thread::id> loop_thread_{};
};

}  // namespace

std::unique_ptr<EventLoop> make_main_loop() { return std::make_unique<GlibMainLoop>(); }

}  // namespace kavrin::platform
