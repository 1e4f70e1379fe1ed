/*
 * Builds RgbaImage values in two ways: make_rgba_image checks raw pixels from the caller against
 * the stated size, and decode_rgba_image picks a format from the leading signature bytes and hands
 * the bytes to the platform decoder. Each failure comes back as a text the page can show.
 */
#include "main/commands/image/rgba_image.hpp"

#include <algorithm>
#include <limits>
#include <string>

namespace kavrin {
namespace {

// Writes a size for the error texts, so 640 and 480 give "640x480".
std::string size_text(std::uint32_t width, std::uint32_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// A shorter input never matches, so std::equal never reads past the end of bytes.
bool starts_with(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> signature) {
  return bytes.size() >= signature.size() &&
         std::equal(signature.begin(), signature.end(), bytes.begin());
}

}  // namespace

Result<RgbaImage> make_rgba_image(Bytes rgba, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0)
    return fail("image size " + size_text(width, height) +
                " is empty: width and height must be at least 1");
  constexpr std::uint64_t max_bytes = std::numeric_limits<std::size_t>::max();
  // Both factors are below 2^32, so the pixel count fits; the byte count may not.
  const std::uint64_t pixels = std::uint64_t{width} * height;
  // The pixel count is compared with max_bytes / 4 before multiplying, so pixels * 4 cannot wrap:
  // 4294967295 x 4294967295 is about 1.8e19 pixels, and it is refused here.
  if (pixels > max_bytes / 4)
    return fail("image size " + size_text(width, height) + " is too large");
  const std::uint64_t expected = pixels * 4;
  // For example, 2x3 needs 24 bytes; 23 or 25 bytes fail with a text naming both counts.
  if (rgba.size() != expected)
    return fail("expected " + std::to_string(expected) + " RGBA bytes for a " +
                size_text(width, height) + " image, got " + std::to_string(rgba.size()));
  return RgbaImage{width, height, std::move(rgba)};
}

std::optional<platform::ImageFormat> sniff_image_format(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  static constexpr std::uint8_t jpeg[] = {0xff, 0xd8, 0xff};
  // An icon directory: reserved 0, type 1 (icon), then a non-zero entry count.
  static constexpr std::uint8_t ico[] = {0, 0, 1, 0};
  if (starts_with(bytes, png)) return platform::ImageFormat::png;
  if (starts_with(bytes, jpeg)) return platform::ImageFormat::jpeg;
  // The two count bytes at offsets 4 and 5 must be present and not both zero, so an icon directory
  // with no entries is not taken as ICO.
  if (starts_with(bytes, ico) && bytes.size() >= 6 && (bytes[4] | bytes[5]) != 0)
    return platform::ImageFormat::ico;
  return std::nullopt;
}

Result<RgbaImage> decode_rgba_image(std::span<const std::uint8_t> bytes) {
  auto format = sniff_image_format(bytes);
  if (!format) return fail("unsupported image format: expected PNG, JPEG or ICO bytes");
  // The sniffed format goes with the bytes, so the platform decoder does not guess it; its error
  // text is kept after a prefix.
  auto decoded = platform::decode_image(*format, bytes);
  if (!decoded) return fail("failed to decode the image: " + decoded.error());
  return RgbaImage{decoded->width, decoded->height, std::move(decoded->rgba)};
}

}  // namespace kavrin
