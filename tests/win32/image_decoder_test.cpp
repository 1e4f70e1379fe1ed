// What the WIC decoder adds to the shared decoder tests: the icon entry it
// picks among entries of one size, and decoding from threads of either COM
// apartment.
#include "platform/image_decoder.hpp"

#include <windows.h>

#include <gtest/gtest.h>
#include <objbase.h>

#include <thread>

#include "support/image_samples.hpp"

namespace kavrin::platform {
namespace {

using namespace kavrin::testing;

// An icon whose entries all hold `png` (3 × 2) with the given bit counts.
std::vector<std::uint8_t> icon_of(std::initializer_list<std::uint16_t> bit_counts,
                                  const std::vector<std::uint8_t>& deepest_png) {
  std::vector<std::uint8_t> icon = {0, 0, 1, 0, static_cast<std::uint8_t>(bit_counts.size()), 0};
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * bit_counts.size());
  const std::uint16_t deepest = std::max(bit_counts);
  std::vector<std::uint8_t> data;
  for (std::uint16_t bits : bit_counts) {
    const auto& png = bits == deepest ? deepest_png : sample_png_rgb;
    const auto size = static_cast<std::uint32_t>(png.size());
    icon.insert(icon.end(), {3, 2, 0, 0, 1, 0, static_cast<std::uint8_t>(bits), 0});
    for (int i = 0; i < 4; ++i) icon.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
    for (int i = 0; i < 4; ++i) icon.push_back(static_cast<std::uint8_t>(offset >> (8 * i)));
    data.insert(data.end(), png.begin(), png.end());
    offset += size;
  }
  icon.insert(icon.end(), data.begin(), data.end());
  return icon;
}

TEST(Win32ImageDecoder, IconTakesTheDeepestEntryAmongEqualSizes) {
  for (auto order : {std::initializer_list<std::uint16_t>{24, 32}, {32, 24}}) {
    auto decoded = decode_image(ImageFormat::ico, icon_of(order, sample_png_rgba));
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->width, 3u);
    EXPECT_EQ(decoded->rgba, sample_rgba) << "the 32-bit entry, wherever it stands";
  }
}

TEST(Win32ImageDecoder, DecodesOnThreadsOfEitherApartment) {
  for (DWORD model : {COINIT_APARTMENTTHREADED, COINIT_MULTITHREADED}) {
    std::thread([model] {
      ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, model)));
      auto decoded = decode_image(ImageFormat::png, sample_png_rgba);
      ASSERT_TRUE(decoded) << decoded.error();
      EXPECT_EQ(decoded->rgba, sample_rgba);
      CoUninitialize();
    }).join();
  }
  // And on a thread without COM, which the decoder sets up itself.
  std::thread([] { EXPECT_TRUE(decode_image(ImageFormat::jpeg, sample_jpeg)); }).join();
}

}  // namespace
}  // namespace kavrin::platform
