// The image the page works with: its size and its straight 8-bit RGBA pixels,
// made from raw pixels or decoded from PNG, JPEG or ICO bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "base/result.hpp"
#include "main/app/bridge/bridge_call.hpp"
#include "main/app/bridge/resource_table.hpp"
#include "platform/image_decoder.hpp"

namespace kavrin {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  Bytes rgba;  // width * height * 4 bytes, row by row from the top
};

// An image kept in a web view's resource table. Its pixels never change, so
// readers on any thread share it without a lock.
class ImageResource : public Resource {
 public:
  explicit ImageResource(RgbaImage image) : image_(std::move(image)) {}
  const RgbaImage& image() const { return image_; }

 private:
  RgbaImage image_;
};

// Checks that `rgba` holds exactly width * height * 4 bytes of a non-empty
// image whose size fits in memory.
Result<RgbaImage> make_rgba_image(Bytes rgba, std::uint32_t width, std::uint32_t height);

// The format of encoded image bytes by their signature, if it is one we decode.
std::optional<platform::ImageFormat> sniff_image_format(std::span<const std::uint8_t> bytes);

// Decodes PNG, JPEG or ICO bytes; other bytes fail with a text saying so.
Result<RgbaImage> decode_rgba_image(std::span<const std::uint8_t> bytes);

}  // namespace kavrin
