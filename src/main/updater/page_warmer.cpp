#include "main/updater/page_warmer.hpp"

#include <algorithm>
#include <system_error>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace kavrin::updater {
namespace {

// How far the pages run ahead of the writer: this bounds the memory used
// beyond what has arrived. Each call populates one step, a huge page.
constexpr std::size_t lead = std::size_t{12} << 20;
constexpr std::size_t step = std::size_t{2} << 20;
// Zeroing fresh pages can be slower than the network on one core (under a
// hypervisor that backs guest memory lazily, much slower), so two threads
// share the steps.
constexpr int threads = 2;

// Makes the whole pages of [data, data + length) present and writable,
// without changing what they hold; false where the system cannot.
bool populate(std::uint8_t* data, std::size_t length) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
  auto end = (reinterpret_cast<std::uintptr_t>(data) + length) & ~(page - 1);
  if (end <= begin) return true;
  // EINVAL: a kernel before 5.14; anything else (no memory) ends the warming too.
  return madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE) == 0;
#else
  (void)data, (void)length;
  return false;
#endif
}

}  // namespace

PageWarmer::PageWarmer(std::uint8_t* data, std::size_t capacity, std::size_t written)
    : data_(data), capacity_(capacity), written_(written), claimed_(written) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  try {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
  } catch (const std::system_error&) {
    // Fewer threads, or none: the rest of the pages fault in as they are written.
  }
#endif
}

PageWarmer::~PageWarmer() { stop(); }

bool PageWarmer::step_due() const {
  // Pages the writer has passed already are not worth a call.
  const std::size_t from = std::max(claimed_, written_);
  const std::size_t until = std::min(capacity_, written_ + lead);
  return until > from && (until - from >= step || until == capacity_);
}

void PageWarmer::written(std::size_t end) {
  std::lock_guard lock(mutex_);
  written_ = end;
  // Wake a thread only once a whole step is due, not for every piece.
  if (waiting_ > 0 && step_due()) wake_.notify_one();
}

std::size_t PageWarmer::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
  return claimed_;
}

void PageWarmer::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    ++waiting_;
    wake_.wait(lock, [this] { return stopping_ || failed_ || step_due(); });
    --waiting_;
    if (stopping_ || failed_) return;
    const std::size_t from = std::max(claimed_, written_);
    const std::size_t to = std::min({capacity_, written_ + lead, from + step});
    claimed_ = to;
    lock.unlock();
    const bool ok = populate(data_ + from, to - from);
    lock.lock();
    failed_ = failed_ || !ok;
  }
}

}  // namespace kavrin::updater
