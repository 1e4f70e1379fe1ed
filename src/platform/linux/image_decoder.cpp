// Image decoding on gdk-pixbuf. The loader is chosen by the format the caller
// names, so bytes never reach gdk-pixbuf's other loaders (SVG, XPM, TGA...),
// and its input is first checked to run to its end (platform/image_bytes.hpp).
// gdk-pixbuf's icon loader refuses PNG-compressed entries, which icons made
// for current Windows carry; so the icon's entry is picked here, and a PNG
// entry goes to the PNG loader.
#include "platform/image_decoder.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>
#include <optional>
#include <string>

#include "platform/image_bytes.hpp"

namespace kavrin::platform {
namespace {

const char* loader_name(ImageFormat format) {
  switch (format) {
    case ImageFormat::png:
      return "png";
    case ImageFormat::jpeg:
      return "jpeg";
    case ImageFormat::ico:
      return "ico";
  }
  return "png";
}

Error decoder_error(GError* error, const char* fallback) {
  std::string text = error && error->message ? error->message : fallback;
  if (error) g_error_free(error);
  return fail(std::move(text));
}

// Straight RGBA without row padding: gdk-pixbuf's 8-bit data is already
// straight alpha, and an image without alpha gets an opaque one.
DecodedImage to_rgba(const GdkPixbuf* pixbuf) {
  DecodedImage image;
  image.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf));
  image.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf));
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const std::size_t stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
  const std::size_t row_bytes = std::size_t{image.width} * 4;
  image.rgba.resize(row_bytes * image.height);
  std::uint8_t* out = image.rgba.data();
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const guint8* row = pixels + y * stride;
    if (channels == 4) {
      std::memcpy(out, row, row_bytes);
      out += row_bytes;
      continue;
    }
    for (std::uint32_t x = 0; x < image.width; ++x, row += channels) {
      *out++ = row[0];
      *out++ = row[1];
      *out++ = row[2];
      *out++ = 0xff;
    }
  }
  return image;
}

// The whole picture of one image, or the loader's reason.
Result<DecodedImage> load(ImageFormat format, std::span<const std::uint8_t> bytes) {
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(loader_name(format), &error);
  if (!loader) return decoder_error(error, "no image loader for the format");

  // The loader refuses a write of no bytes; closing it then says what is missing.
  bool written =
      bytes.empty() || gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error);
  // Closing is due even after a failed write; its own error then adds nothing.
  bool closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr);
  if (!written || !closed) {
    g_object_unref(loader);
    return decoder_error(error, "the image data is incomplete");
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);  // owned by the loader
  if (!pixbuf || gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || gdk_pixbuf_get_n_channels(pixbuf) < 3) {
    g_object_unref(loader);
    return fail("the image data holds no picture");
  }
  DecodedImage image = to_rgba(pixbuf);
  g_object_unref(loader);
  return image;
}

// The chosen entry alone: PNG data as it is, bitmap data as a one-entry icon.
Result<DecodedImage> load_icon(const IconEntry& entry) {
  if (has_png_signature(entry.data)) return load(ImageFormat::png, entry.data);
  std::vector<std::uint8_t> single = {0, 0, 1, 0, 1, 0};
  single.insert(single.end(), entry.header.begin(), entry.header.begin() + 12);
  single.insert(single.end(), {22, 0, 0, 0});  // the data follows the one entry
  single.insert(single.end(), entry.data.begin(), entry.data.end());
  return load(ImageFormat::ico, single);
}

}  // namespace

Result<DecodedImage> decode_image(ImageFormat format, std::span<const std::uint8_t> bytes) {
  auto entry = screen_image(format, bytes);
  if (!entry) return std::move(entry).take_error();
  if (*entry) return load_icon(**entry);
  return load(format, bytes);
}

}  // namespace kavrin::platform
