// The operating system's random source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kavrin::platform {

// Fills `out` from the OS random source. Like the Windows source it stands
// in for, it does not fail: it retries interrupted reads and aborts otherwise.
void fill_random(std::span<std::uint8_t> out);

std::uint32_t random_u32();

}  // namespace kavrin::platform
