/*
 * Fills buffers from the kernel's getrandom. Short reads resume where they stopped, interrupted
 * calls are retried, and any other failure aborts the process. random_u32 joins four such bytes,
 * the first as the most significant.
 */
#include "platform/random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

namespace kavrin::platform {

void fill_random(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      std::abort();  // no fallback source, as documented
    }
    filled += static_cast<std::size_t>(got);
  }
}

std::uint32_t random_u32() {
  std::uint8_t bytes[4];
  fill_random(bytes);
  return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 |
         std::uint32_t(bytes[2]) << 8 | std::uint32_t(bytes[3]);
}

}  // namespace kavrin::platform
