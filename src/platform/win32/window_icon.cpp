#include "platform/win32/window_icon.hpp"

#include <cstdint>
#include <cstring>
#include <vector>

namespace kavrin::platform::win32 {

WindowIcon make_window_icon(const Image& image) {
  const std::size_t pixels = std::size_t{image.width} * image.height;
  if (pixels == 0 || image.width > 4096 || image.height > 4096 || image.rgba.size() < pixels * 4)
    return nullptr;
  // A top-down 32-bit colour bitmap with straight alpha, which icons take as
  // BGRA; the mask is then ignored but must exist.
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = static_cast<LONG>(image.width);
  header.bV5Height = -static_cast<LONG>(image.height);
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00ff0000;
  header.bV5GreenMask = 0x0000ff00;
  header.bV5BlueMask = 0x000000ff;
  header.bV5AlphaMask = 0xff000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                    &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (!colour) return nullptr;
  auto* out = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* in = image.rgba.data() + i * 4;
    out[i * 4 + 0] = in[2];
    out[i * 4 + 1] = in[1];
    out[i * 4 + 2] = in[0];
    out[i * 4 + 3] = in[3];
  }
  // Zeroed: a bitmap made without bits holds undefined contents, which would
  // show wherever the mask is still drawn. Its rows are whole 16-bit words.
  const std::vector<std::uint8_t> mask_bits(((image.width + 15) / 16) * 2 * image.height, 0);
  HBITMAP mask = CreateBitmap(static_cast<int>(image.width), static_cast<int>(image.height), 1, 1,
                              mask_bits.data());
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = colour;
  info.hbmMask = mask;
  HICON icon = mask ? CreateIconIndirect(&info) : nullptr;
  // The icon holds copies of both bitmaps.
  DeleteObject(colour);
  if (mask) DeleteObject(mask);
  return WindowIcon(icon);
}

}  // namespace kavrin::platform::win32
