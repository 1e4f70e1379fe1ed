// The asynchronous run-time of the bridge commands: a fixed pool of worker
// threads (a worker asks the loop's thread for something with run_on_loop,
// main/app/run_on_loop.hpp).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace kavrin {

class WorkerPool {
 public:
  // `threads` == 0 takes `configured_size()`.
  explicit WorkerPool(std::size_t threads = 0);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void spawn(std::function<void()> task);
  // Waits for the queued tasks to finish; later spawns are dropped.
  void join();

  std::size_t size() const { return size_; }

  // KAVRIN_WORKER_THREADS when it holds a positive number, else the core count.
  static std::size_t configured_size();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::size_t size_;
};

}  // namespace kavrin
