// Image decoding on WIC. The decoder is chosen by the format the caller
// names (CreateDecoder with the container format), so bytes never reach
// WIC's other decoders. For an icon the entry is picked here from the icon
// directory, as every platform picks it, and WIC decodes that frame.
#include "platform/image_decoder.hpp"

#include <windows.h>

#include <wincodec.h>

#include <climits>
#include <optional>
#include <string>

#include "platform/image_bytes.hpp"
#include "platform/win32/com_scope.hpp"

namespace kavrin::platform {
namespace {

using win32::Com;
using win32::ComScope;

const GUID& container_format(ImageFormat format) {
  switch (format) {
    case ImageFormat::jpeg:
      return GUID_ContainerFormatJpeg;
    case ImageFormat::ico:
      return GUID_ContainerFormatIco;
    case ImageFormat::png:
      break;
  }
  return GUID_ContainerFormatPng;
}

}  // namespace

Result<DecodedImage> decode_image(ImageFormat format, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return fail("the image data is incomplete");
  if (bytes.size() > UINT_MAX) return fail("the image data is too large");
  // WIC decodes some cut-off data as a partly filled picture.
  auto entry = screen_image(format, bytes);
  if (!entry) return std::move(entry).take_error();
  const UINT frame_index = *entry ? static_cast<UINT>((*entry)->index) : 0;

  ComScope com;
  if (!com.usable()) return fail("COM is not available on this thread");
  Com<IWICImagingFactory> factory;
  HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, reinterpret_cast<void**>(factory.out()));
  if (FAILED(hr)) return win32::com_error("the imaging component is not available", hr);

  Com<IWICStream> stream;
  hr = factory->CreateStream(stream.out());
  if (SUCCEEDED(hr))
    hr = stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()),
                                      static_cast<DWORD>(bytes.size()));
  if (FAILED(hr)) return win32::com_error("the image data cannot be read", hr);

  Com<IWICBitmapDecoder> decoder;
  hr = factory->CreateDecoder(container_format(format), nullptr, decoder.out());
  if (FAILED(hr)) return win32::com_error("no image decoder for the format", hr);
  hr = decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand);
  if (FAILED(hr)) return win32::com_error("the image data does not decode", hr);
  UINT frames = 0;
  if (FAILED(decoder->GetFrameCount(&frames)) || frame_index >= frames)
    return fail("the image data holds no picture");
  Com<IWICBitmapFrameDecode> frame;
  hr = decoder->GetFrame(frame_index, frame.out());
  if (FAILED(hr)) return win32::com_error("the image data does not decode", hr);

  // Straight (not premultiplied) RGBA; a picture without alpha comes out opaque.
  Com<IWICFormatConverter> converter;
  hr = factory->CreateFormatConverter(converter.out());
  if (SUCCEEDED(hr))
    hr = converter->Initialize(frame.get(), GUID_WICPixelFormat32bppRGBA, WICBitmapDitherTypeNone,
                               nullptr, 0, WICBitmapPaletteTypeCustom);
  if (FAILED(hr)) return win32::com_error("the image cannot be converted to RGBA", hr);
  UINT width = 0, height = 0;
  hr = converter->GetSize(&width, &height);
  if (FAILED(hr) || width == 0 || height == 0) return fail("the image data holds no picture");
  if (std::uint64_t{width} * height > max_image_pixels) return fail("the image is too large");
  const std::uint64_t stride = std::uint64_t{width} * 4, total = stride * height;
  if (total > UINT_MAX) return fail("the image is too large");

  DecodedImage image;
  image.width = width;
  image.height = height;
  image.rgba.resize(static_cast<std::size_t>(total));
  hr = converter->CopyPixels(nullptr, static_cast<UINT>(stride), static_cast<UINT>(total),
                             image.rgba.data());
  if (FAILED(hr)) return win32::com_error("the image data does not decode", hr);
  return image;
}

}  // namespace kavrin::platform
