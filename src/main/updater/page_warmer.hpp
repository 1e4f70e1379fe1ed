// Keeps the pages of a large buffer present a little ahead of the thread that
// fills it, from threads of its own. A fresh page costs a fault and the
// kernel's zeroing when it is first written; at network speed that costs the
// receiving thread more than decrypting the same bytes, while the same work
// done ahead and in large calls runs beside it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace kavrin::updater {

class PageWarmer {
 public:
  // Starts on [data, data + capacity), of which `written` bytes are filled
  // already. Without a thread to be had, or where
  // the system cannot populate pages ahead, it does nothing: the writer's
  // own faults then bring the pages in, only more slowly.
  PageWarmer(std::uint8_t* data, std::size_t capacity, std::size_t written);
  ~PageWarmer();
  PageWarmer(const PageWarmer&) = delete;
  PageWarmer& operator=(const PageWarmer&) = delete;

  // The writer has filled [data, data + end).
  void written(std::size_t end);

  // Stops the threads and gives the end up to which pages may have been made
  // present.
  std::size_t stop();

 private:
  void run();
  // Whether a step of pages ahead of the writer is waiting; under the lock.
  bool step_due() const;

  std::uint8_t* const data_;
  const std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::size_t written_ = 0;
  std::size_t claimed_ = 0;  // pages before this are done or being done
  int waiting_ = 0;
  bool stopping_ = false;
  bool failed_ = false;  // the system cannot populate: stop trying
  std::vector<std::thread> threads_;
};

}  // namespace kavrin::updater
