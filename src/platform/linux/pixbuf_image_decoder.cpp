// Image decoding on gdk-pixbuf. The loader is chosen by the format the caller
// names, so bytes never reach gdk-pixbuf's other loaders (SVG, XPM, TGA...),
// and its input is first checked to run to its end (image_stream_end.hpp).
// gdk-pixbuf's icon loader refuses PNG-compressed entries, which icons made
// for current Windows carry; so the icon's entry is picked here, and a PNG
// entry goes to the PNG loader.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>
#include <optional>
#include <string>

#include "platform/image_decoder.hpp"
#include "platform/linux/image_stream_end.hpp"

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
  if ((format == ImageFormat::png && !png_reaches_end(bytes)) ||
      (format == ImageFormat::jpeg && !jpeg_reaches_end(bytes)))
    return fail("the image data is incomplete");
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

std::uint32_t read_le(std::span<const std::uint8_t> bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes[at + i];
  return value;
}

struct IconEntry {
  std::span<const std::uint8_t> header;  // the 16-byte directory entry
  std::span<const std::uint8_t> data;
  std::uint32_t area = 0;
  std::uint32_t bit_count = 0;
};

// The largest entry of the icon directory, the deepest colours among equals;
// nothing when the directory or an entry's place in the bytes is broken.
std::optional<IconEntry> best_icon_entry(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t directory_size = 6, entry_size = 16;
  if (bytes.size() < directory_size) return std::nullopt;
  const std::size_t count = read_le(bytes, 4, 2);
  if (count == 0 || bytes.size() < directory_size + count * entry_size) return std::nullopt;
  std::optional<IconEntry> best;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = directory_size + i * entry_size;
    // A stored 0 means 256 pixels.
    const std::uint32_t width = bytes[at] ? bytes[at] : 256,
                        height = bytes[at + 1] ? bytes[at + 1] : 256;
    const std::size_t size = read_le(bytes, at + 8, 4), offset = read_le(bytes, at + 12, 4);
    if (size == 0 || offset > bytes.size() || size > bytes.size() - offset) return std::nullopt;
    IconEntry entry{bytes.subspan(at, entry_size), bytes.subspan(offset, size), width * height,
                    read_le(bytes, at + 6, 2)};
    if (!best || entry.area > best->area ||
        (entry.area == best->area && entry.bit_count > best->bit_count))
      best = entry;
  }
  return best;
}

// The chosen entry alone: PNG data as it is, bitmap data as a one-entry icon.
Result<DecodedImage> load_icon(std::span<const std::uint8_t> bytes) {
  auto entry = best_icon_entry(bytes);
  if (!entry) return fail("the icon directory is damaged");
  static constexpr std::uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (entry->data.size() >= sizeof png && std::memcmp(entry->data.data(), png, sizeof png) == 0)
    return load(ImageFormat::png, entry->data);
  std::vector<std::uint8_t> single = {0, 0, 1, 0, 1, 0};
  single.insert(single.end(), entry->header.begin(), entry->header.begin() + 12);
  single.insert(single.end(), {22, 0, 0, 0});  // the data follows the one entry
  single.insert(single.end(), entry->data.begin(), entry->data.end());
  return load(ImageFormat::ico, single);
}

}  // namespace

Result<DecodedImage> decode_image(ImageFormat format, std::span<const std::uint8_t> bytes) {
  if (format == ImageFormat::ico) return load_icon(bytes);
  return load(format, bytes);
}

}  // namespace kavrin::platform
