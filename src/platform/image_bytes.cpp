#include "platform/image_bytes.hpp"

#include <cstring>

namespace kavrin::platform {

namespace {

std::uint32_t read_le(std::span<const std::uint8_t> bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes[at + i];
  return value;
}

std::uint32_t read_be(std::span<const std::uint8_t> bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = 0; i < size; ++i) value = value << 8 | bytes[at + i];
  return value;
}

// SOF0..SOF15 without DHT (C4), JPG (C8) and DAC (CC), which share the range.
bool is_frame_header(std::uint8_t marker) {
  return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

// Walks the marker segments of JPEG bytes in order, skipping the
// entropy-coded data after each scan header. `visit(marker, at, length)`
// sees each segment with a length, `at` on its two length bytes; returning
// true stops the walk. Gives whether the walk reached the EOI marker.
template <class Visit>
bool walk_jpeg(std::span<const std::uint8_t> bytes, Visit visit) {
  const std::size_t n = bytes.size();
  if (n < 4 || bytes[0] != 0xff || bytes[1] != 0xd8) return false;
  std::size_t at = 2;
  while (at < n) {
    if (bytes[at] != 0xff) return false;
    while (at < n && bytes[at] == 0xff) ++at;  // fill bytes before a marker
    if (at >= n) return false;
    const std::uint8_t marker = bytes[at++];
    if (marker == 0xd9) return true;
    if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) continue;  // no length
    if (n - at < 2) return false;
    const std::size_t length = read_be(bytes, at, 2);
    if (length < 2 || length > n - at) return false;
    if (visit(marker, at, length)) return false;
    at += length;
    if (marker != 0xda) continue;
    // Entropy-coded data after a scan header: runs to the next marker other
    // than a stuffed zero or a restart.
    for (;; ++at) {
      if (at + 1 >= n) return false;
      if (bytes[at] != 0xff) continue;
      const std::uint8_t next = bytes[at + 1];
      if (next != 0x00 && !(next >= 0xd0 && next <= 0xd7)) break;
    }
  }
  return false;
}

// Whether PNG or JPEG bytes (by their signature) declare more than
// max_image_pixels; other bytes declare nothing here.
bool declares_too_large(std::span<const std::uint8_t> bytes) {
  auto size = png_size(bytes);
  if (!size) size = jpeg_size(bytes);
  return size && std::uint64_t{size->width} * size->height > max_image_pixels;
}

Result<void> screen_picture(ImageFormat format, std::span<const std::uint8_t> bytes) {
  if ((format == ImageFormat::png && !png_reaches_end(bytes)) ||
      (format == ImageFormat::jpeg && !jpeg_reaches_end(bytes)))
    return fail("the image data is incomplete");
  if (declares_too_large(bytes)) return fail("the image is too large");
  return {};
}

}  // namespace

bool has_png_signature(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  return bytes.size() >= sizeof signature &&
         std::memcmp(bytes.data(), signature, sizeof signature) == 0;
}

bool png_reaches_end(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t signature = 8, frame = 12;  // length, type, then the data and a CRC
  std::size_t at = signature;
  while (bytes.size() >= frame && at <= bytes.size() - frame) {
    const std::size_t length = read_be(bytes, at, 4);
    if (length > bytes.size() - at - frame) return false;
    if (std::memcmp(bytes.data() + at + 4, "IEND", 4) == 0) return true;
    at += frame + length;
  }
  return false;
}

bool jpeg_reaches_end(std::span<const std::uint8_t> bytes) {
  return walk_jpeg(bytes, [](std::uint8_t, std::size_t, std::size_t) { return false; });
}

std::optional<ImageSize> jpeg_size(std::span<const std::uint8_t> bytes) {
  // The frame header comes before the first scan: the length, the sample
  // precision, then the height and the width.
  std::optional<ImageSize> size;
  walk_jpeg(bytes, [&](std::uint8_t marker, std::size_t at, std::size_t length) {
    if (is_frame_header(marker) && length >= 7)
      size = ImageSize{read_be(bytes, at + 5, 2), read_be(bytes, at + 3, 2)};
    return size.has_value() || marker == 0xda;
  });
  return size;
}

std::optional<ImageSize> png_size(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t header[] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};  // length and type
  if (bytes.size() < 24 || !has_png_signature(bytes) ||
      std::memcmp(bytes.data() + 8, header, sizeof header) != 0)
    return std::nullopt;
  return ImageSize{read_be(bytes, 16, 4), read_be(bytes, 20, 4)};
}

std::optional<IconEntry> best_icon_entry(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t directory_size = 6, entry_size = 16;
  if (bytes.size() < directory_size) return std::nullopt;
  const std::size_t count = read_le(bytes, 4, 2);
  if (count == 0 || bytes.size() < directory_size + count * entry_size) return std::nullopt;
  std::optional<IconEntry> best;
  std::uint32_t best_area = 0, best_bits = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = directory_size + i * entry_size;
    // A stored 0 means 256 pixels.
    const std::uint32_t width = bytes[at] ? bytes[at] : 256,
                        height = bytes[at + 1] ? bytes[at + 1] : 256;
    const std::size_t size = read_le(bytes, at + 8, 4), offset = read_le(bytes, at + 12, 4);
    if (size == 0 || offset > bytes.size() || size > bytes.size() - offset) return std::nullopt;
    const std::uint32_t area = width * height, bits = read_le(bytes, at + 6, 2);
    if (!best || area > best_area || (area == best_area && bits > best_bits)) {
      best = IconEntry{i, bytes.subspan(at, entry_size), bytes.subspan(offset, size)};
      best_area = area;
      best_bits = bits;
    }
  }
  return best;
}

Result<std::optional<IconEntry>> screen_image(ImageFormat format,
                                              std::span<const std::uint8_t> bytes) {
  if (format != ImageFormat::ico) {
    auto screened = screen_picture(format, bytes);
    if (!screened) return std::move(screened).take_error();
    return std::optional<IconEntry>();
  }
  auto entry = best_icon_entry(bytes);
  if (!entry) return fail("the icon directory is damaged");
  if (has_png_signature(entry->data)) {
    auto screened = screen_picture(ImageFormat::png, entry->data);
    if (!screened) return std::move(screened).take_error();
  }
  return entry;
}

}  // namespace kavrin::platform
