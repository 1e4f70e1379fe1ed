// Reading an image file whole, with a bound on its size: the page names the
// path, and an image larger than the bound is no icon or picture we show.
#pragma once

#include <cstdint>
#include <string>

#include "base/result.hpp"
#include "main/app/bridge/bridge_call.hpp"

namespace kavrin {

inline constexpr std::uint64_t max_image_file_bytes = std::uint64_t{64} << 20;  // 64 MiB

// The bytes of the regular file at `path`, or a text naming the path and the
// system's reason ("... (os error 2)"), or the bound it passes.
Result<Bytes> read_image_file(const std::string& path, std::uint64_t limit = max_image_file_bytes);

}  // namespace kavrin
