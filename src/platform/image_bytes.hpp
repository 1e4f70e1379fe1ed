// What every image decoder checks in the encoded bytes itself, so that all
// platforms take and refuse the same input: whether PNG or JPEG bytes run to
// their end marker (gdk-pixbuf's incremental loaders give a partly filled
// picture for cut-off bytes and report success, and system decoders differ),
// how large a picture the bytes declare, and which entry of an icon is decoded.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "base/result.hpp"
#include "platform/image_decoder.hpp"

namespace kavrin::platform {

// The bytes start as PNG does.
bool has_png_signature(std::span<const std::uint8_t> bytes);

// The chunks follow each other within the bytes up to an IEND chunk.
bool png_reaches_end(std::span<const std::uint8_t> bytes);

// The marker segments and scans follow each other up to an EOI marker.
bool jpeg_reaches_end(std::span<const std::uint8_t> bytes);

struct ImageSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const ImageSize&, const ImageSize&) = default;
};

// A decoder sets aside the whole picture for the size that the header
// declares before it reads a pixel, so a few hundred bytes could claim
// gigabytes: larger pictures are refused. 2^26 pixels are 256 MiB of RGBA.
inline constexpr std::uint64_t max_image_pixels = std::uint64_t{1} << 26;

// The size in the IHDR chunk of PNG bytes, the first after the signature.
std::optional<ImageSize> png_size(std::span<const std::uint8_t> bytes);
// The size in the frame header of JPEG bytes, among the segments before the first scan.
std::optional<ImageSize> jpeg_size(std::span<const std::uint8_t> bytes);

struct IconEntry {
  std::size_t index = 0;
  std::span<const std::uint8_t> header;  // the 16-byte directory entry
  std::span<const std::uint8_t> data;
};

// The largest entry of the icon directory, the deepest colours among equals;
// nothing when the directory or an entry's place in the bytes is broken.
std::optional<IconEntry> best_icon_entry(std::span<const std::uint8_t> bytes);

// The refusals that come before any decoder sees `bytes`, with their texts:
// PNG or JPEG that stops short of its end, a picture declared larger than
// max_image_pixels, a broken icon directory, or an icon whose chosen entry is
// such a PNG. For an icon, gives the entry to decode (a bitmap entry's size
// is the directory's, 256 at most).
Result<std::optional<IconEntry>> screen_image(ImageFormat format,
                                              std::span<const std::uint8_t> bytes);

}  // namespace kavrin::platform
