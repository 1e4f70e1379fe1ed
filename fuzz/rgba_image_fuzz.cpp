// Images from encoded bytes, as the image commands make them: any bytes decode
// or give one of the two error texts, only bytes that pass the format's own
// checks reach the decoder, and a decoded image is within the bound and whole
// (width * height * 4 bytes, which the raw-pixel constructor takes as it is).
#include "fuzz_check.hpp"
#include "main/commands/image/rgba_image.hpp"
#include "platform/image_bytes.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using kavrin::platform::ImageFormat;
  const std::span<const std::uint8_t> bytes(data, size);
  auto image = kavrin::decode_rgba_image(bytes);
  const auto format = kavrin::sniff_image_format(bytes);
  if (!image) {
    const std::string& error = image.error();
    if (!format)
      FUZZ_CHECK(error == "unsupported image format: expected PNG, JPEG or ICO bytes");
    else
      FUZZ_CHECK(error.starts_with("failed to decode the image: ") && error.size() > 28);
    return 0;
  }
  FUZZ_CHECK(format.has_value());
  if (format == ImageFormat::png) FUZZ_CHECK(kavrin::platform::png_reaches_end(bytes));
  if (format == ImageFormat::jpeg) FUZZ_CHECK(kavrin::platform::jpeg_reaches_end(bytes));
  if (format == ImageFormat::ico) FUZZ_CHECK(kavrin::platform::best_icon_entry(bytes).has_value());
  FUZZ_CHECK(std::uint64_t{image->width} * image->height <= kavrin::platform::max_image_pixels);
  auto whole = kavrin::make_rgba_image(image->rgba, image->width, image->height);
  FUZZ_CHECK(whole.ok());
  return 0;
}
