/*
 * Stores each toast under a mutex and wakes any waiters, so a test can block in wait_for until
 * worker threads have shown enough toasts.
 */
#include "platform/fake/notifier_fake.hpp"

namespace kavrin::platform {

Result<void> FakeToastNotifier::show(std::string_view app_id, std::string_view document) {
  std::lock_guard lock(mutex_);
  toasts_.push_back({std::string(app_id), std::string(document)});
  // Waiters are woken and the toast kept before the failure check, so a refused toast still counts
  // toward wait_for.
  changed_.notify_all();
  if (failure_) return fail(*failure_);
  return {};
}

void FakeToastNotifier::set_failure(std::optional<std::string> text) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(text);
}

std::vector<FakeToastNotifier::Toast> FakeToastNotifier::toasts() const {
  std::lock_guard lock(mutex_);
  return toasts_;
}

bool FakeToastNotifier::wait_for(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The predicate rechecks the count after every wake, so spurious wakes and toasts that arrived
  // before the wait are both handled. A count of 0 returns true at once.
  return changed_.wait_for(lock, timeout, [&] { return toasts_.size() >= count; });
}

}  // namespace kavrin::platform
