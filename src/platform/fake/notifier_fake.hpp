// A toast notifier for unit tests: records every toast it is handed and can
// be told to refuse them. Thread-safe, and can wait for toasts shown from
// worker threads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/notifier.hpp"

namespace kavrin::platform {

class FakeToastNotifier final : public ToastNotifier {
 public:
  struct Toast {
    std::string app_id;
    std::string document;

    friend bool operator==(const Toast&, const Toast&) = default;
  };

  Result<void> show(std::string_view app_id, std::string_view document) override;

  // When set, every toast fails with this text (and is still recorded).
  void set_failure(std::optional<std::string> text);

  std::vector<Toast> toasts() const;

  // Waits until `count` toasts have come, at most `timeout`; false if they
  // did not.
  bool wait_for(std::size_t count, std::chrono::milliseconds timeout) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::optional<std::string> failure_;
  std::vector<Toast> toasts_;
};

}  // namespace kavrin::platform
