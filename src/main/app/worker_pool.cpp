/*
 * Wraps an asio thread pool of a fixed size behind a pimpl: spawn posts a task to the pool, and
 * join waits for the queued tasks to finish. The destructor also runs join.
 */
#include "main/app/worker_pool.hpp"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace kavrin {

struct WorkerPool::Impl {
  explicit Impl(std::size_t threads) : pool(threads) {}
  asio::thread_pool pool;
};

WorkerPool::WorkerPool(std::size_t threads) : size_(threads == 0 ? configured_size() : threads) {
  impl_ = std::make_unique<Impl>(size_);
}

WorkerPool::~WorkerPool() { join(); }

void WorkerPool::spawn(std::function<void()> task) { asio::post(impl_->pool, std::move(task)); }

void WorkerPool::join() { impl_->pool.join(); }

std::size_t WorkerPool::configured_size() {
  if (const char* text = std::getenv("KAVRIN_WORKER_THREADS")) {
    std::size_t count = 0;
    const char* end = text + std::strlen(text);
    auto [rest, error] = std::from_chars(text, end, count);
    // Only a whole positive number counts. For example, "8" gives 8, while "8x", "0" or "-3" fall
    // through to the core count.
    if (error == std::errc() && rest == end && count > 0) return count;
  }
  unsigned cores = std::thread::hardware_concurrency();
  // hardware_concurrency reports 0 when the count is unknown, so the pool still gets one thread.
  return cores == 0 ? 1 : cores;
}

}  // namespace kavrin
