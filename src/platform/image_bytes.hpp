// What every image decoder checks in the encoded bytes itself, so that all
// platforms take and refuse the same input: whether PNG or JPEG bytes run to
// their end marker (gdk-pixbuf's incremental loaders give a partly filled
// picture for cut-off bytes and report success, and system decoders differ),
// and which entry of an icon is decoded.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace kavrin::platform {

// The chunks follow each other within the bytes up to an IEND chunk.
bool png_reaches_end(std::span<const std::uint8_t> bytes);

// The marker segments and scans follow each other up to an EOI marker.
bool jpeg_reaches_end(std::span<const std::uint8_t> bytes);

struct IconEntry {
  std::size_t index = 0;
  std::span<const std::uint8_t> header;  // the 16-byte directory entry
  std::span<const std::uint8_t> data;
};

// The largest entry of the icon directory, the deepest colours among equals;
// nothing when the directory or an entry's place in the bytes is broken.
std::optional<IconEntry> best_icon_entry(std::span<const std::uint8_t> bytes);

}  // namespace kavrin::platform
