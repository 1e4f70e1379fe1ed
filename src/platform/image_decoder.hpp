// Decoding of encoded image bytes into straight (not premultiplied) 8-bit RGBA
// rows. On Windows this is WIC: IWICImagingFactory::CreateDecoder for the
// container format, the decoder's first frame, WICConvertBitmapSource to
// GUID_WICPixelFormat32bppRGBA and CopyPixels. On Linux it is gdk-pixbuf.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/result.hpp"

namespace kavrin::platform {

enum class ImageFormat { png, jpeg, ico };

struct DecodedImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, rows top to bottom, no padding
};

// Decodes `bytes` as an image of `format`: the first frame, or for an icon its
// largest entry (the deepest colours among equals), bitmap or PNG inside.
// Images without alpha come out opaque.
// Fails with the decoder's reason. Callable from any thread.
Result<DecodedImage> decode_image(ImageFormat format, std::span<const std::uint8_t> bytes);

}  // namespace kavrin::platform
