// How a thread that is not the loop's asks the loop's thread for a value and
// waits for it: window and menu commands on workers, the exit clean-up.
#pragma once

#include <future>
#include <memory>
#include <type_traits>

#include "base/result.hpp"
#include "platform/event_loop.hpp"

namespace kavrin {

// Runs `work` on the loop's thread and waits for its value. On the loop's own
// thread it runs at once, so a caller there cannot deadlock on itself. Fails
// with "runtime error: event loop closed" when the loop takes no messages.
template <class F>
auto run_on_loop(platform::EventLoop& loop, F work) -> Result<std::invoke_result_t<F>> {
  using T = std::invoke_result_t<F>;
  if (loop.is_loop_thread()) {
    if constexpr (std::is_void_v<T>) {
      work();
      return Result<void>();
    } else {
      return work();
    }
  }
  auto promise = std::make_shared<std::promise<T>>();
  auto answer = promise->get_future();
  bool posted = loop.post([promise, work = std::move(work)]() mutable {
    if constexpr (std::is_void_v<T>) {
      work();
      promise->set_value();
    } else {
      promise->set_value(work());
    }
  });
  if (!posted) return fail("runtime error: event loop closed");
  // A loop that ends before running the task drops it and breaks the promise.
  try {
    if constexpr (std::is_void_v<T>) {
      answer.get();
      return Result<void>();
    } else {
      return answer.get();
    }
  } catch (const std::future_error&) {
    return fail("runtime error: event loop closed");
  }
}

}  // namespace kavrin
