#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <algorithm>
#include <cstdlib>

#include "platform/random.hpp"
#include "platform/win32/random_source.hpp"
#include "platform/win32/win32_backend.hpp"

namespace kavrin::platform {
namespace {

using ProcessPrngFunction = BOOL WINAPI(PBYTE data, SIZE_T size);

// Looked up once at run time: older systems (and Wine) have no
// bcryptprimitives.dll or no ProcessPrng in it.
ProcessPrngFunction* process_prng() {
  static auto* const function =
      win32::system_function<ProcessPrngFunction>(L"bcryptprimitives.dll", "ProcessPrng");
  return function;
}

}  // namespace

void fill_random(std::span<std::uint8_t> out) {
  if (ProcessPrngFunction* prng = process_prng()) {
    // Documented never to fail; it returns TRUE always.
    prng(out.data(), out.size());
    return;
  }
  std::size_t filled = 0;
  while (filled < out.size()) {
    ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(out.size() - filled, 1u << 30));
    NTSTATUS status =
        BCryptGenRandom(nullptr, out.data() + filled, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status < 0) std::abort();  // no further source, as documented
    filled += chunk;
  }
}

std::uint32_t random_u32() {
  std::uint8_t bytes[4];
  fill_random(bytes);
  return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 |
         std::uint32_t(bytes[2]) << 8 | std::uint32_t(bytes[3]);
}

namespace win32 {

RandomSource active_random_source() {
  return process_prng() ? RandomSource::process_prng : RandomSource::bcrypt_system;
}

}  // namespace win32
}  // namespace kavrin::platform
