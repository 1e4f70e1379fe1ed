// Whether encoded PNG or JPEG bytes run to their end marker. gdk-pixbuf's
// incremental loaders give a partly filled picture for cut-off bytes and
// report success, so the decoder asks this first.
#pragma once

#include <cstdint>
#include <span>

namespace kavrin::platform {

// The chunks follow each other within the bytes up to an IEND chunk.
bool png_reaches_end(std::span<const std::uint8_t> bytes);

// The marker segments and scans follow each other up to an EOI marker.
bool jpeg_reaches_end(std::span<const std::uint8_t> bytes);

}  // namespace kavrin::platform
