// The system's image decoder on real encoded bytes: gdk-pixbuf's own output
// and the program's icons.
#include "platform/image_decoder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/image_bytes.hpp"
#include "support/image_samples.hpp"
#include "test_paths.hpp"

namespace kavrin::platform {
namespace {

using namespace kavrin::testing;

std::vector<std::uint8_t> read_icon(const std::string& name) {
  std::ifstream file(std::string(KAVRIN_SOURCE_DIR) + "/icons/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// icons/icon.ico holds 16, 32, 48 and 256 pixel squares.
constexpr std::uint32_t largest_entry_side = 256;

TEST(ImageDecoder, GivesStraightRgbaRowsAndAddsOpaqueAlpha) {
  auto with_alpha = decode_image(ImageFormat::png, sample_png_rgba);
  ASSERT_TRUE(with_alpha) << with_alpha.error();
  EXPECT_EQ(with_alpha->width, 3u);
  EXPECT_EQ(with_alpha->height, 2u);
  // Half and fully transparent pixels keep their colour: nothing premultiplied.
  EXPECT_EQ(with_alpha->rgba, sample_rgba);

  auto without_alpha = decode_image(ImageFormat::png, sample_png_rgb);
  ASSERT_TRUE(without_alpha) << without_alpha.error();
  std::vector<std::uint8_t> opaque;
  for (std::size_t i = 0; i < sample_rgb.size(); i += 3)
    opaque.insert(opaque.end(), {sample_rgb[i], sample_rgb[i + 1], sample_rgb[i + 2], 255});
  EXPECT_EQ(without_alpha->rgba, opaque);
}

TEST(ImageDecoder, DecodesJpegAndIcons) {
  auto jpeg = decode_image(ImageFormat::jpeg, sample_jpeg);
  ASSERT_TRUE(jpeg) << jpeg.error();
  ASSERT_EQ(jpeg->rgba.size(), 8u * 8u * 4u);
  // Lossy: each pixel lands near #3366cc, and fully opaque.
  for (std::size_t i = 0; i < jpeg->rgba.size(); i += 4) {
    EXPECT_NEAR(jpeg->rgba[i], 0x33, 3);
    EXPECT_NEAR(jpeg->rgba[i + 1], 0x66, 3);
    EXPECT_NEAR(jpeg->rgba[i + 2], 0xcc, 3);
    ASSERT_EQ(jpeg->rgba[i + 3], 255);
  }

  auto ico = decode_image(ImageFormat::ico, sample_ico);
  ASSERT_TRUE(ico) << ico.error();
  EXPECT_EQ(ico->width, 4u);
  EXPECT_EQ(ico->height, 4u);
  for (std::size_t i = 0; i < ico->rgba.size(); i += 4)
    ASSERT_EQ(std::vector<std::uint8_t>(ico->rgba.begin() + i, ico->rgba.begin() + i + 4),
              (std::vector<std::uint8_t>{0x80, 0x40, 0x20, 0x80}));

  // The program's icon holds several sizes as PNG entries; the largest is taken.
  auto program_icon = decode_image(ImageFormat::ico, read_icon("icon.ico"));
  ASSERT_TRUE(program_icon) << program_icon.error();
  EXPECT_EQ(program_icon->width, largest_entry_side);
  EXPECT_EQ(program_icon->height, largest_entry_side);
  EXPECT_EQ(program_icon->rgba.size(), std::size_t{largest_entry_side} * largest_entry_side * 4);

  auto large = decode_image(ImageFormat::png, read_icon("128x128@2x.png"));
  ASSERT_TRUE(large) << large.error();
  EXPECT_EQ(large->width, 256u);
  EXPECT_EQ(large->rgba.size(), 256u * 256u * 4u);
}

TEST(ImageDecoder, RefusesBytesThatAreNotAWholeImageOfTheFormat) {
  std::vector<std::uint8_t> truncated(sample_png_rgba.begin(), sample_png_rgba.begin() + 40);
  // Cut inside the pixel data: the incremental loader alone would show a part.
  std::vector<std::uint8_t> cut_png(sample_png_rgba.begin(), sample_png_rgba.end() - 20);
  std::vector<std::uint8_t> cut_jpeg(sample_jpeg.begin(), sample_jpeg.end() - 40);
  std::vector<std::uint8_t> cut_icon_png = read_icon("icon.ico");
  cut_icon_png.resize(cut_icon_png.size() - 100);
  cut_icon_png[6 + 3 * 16 + 8] -= 100;  // the last entry's length, so that it still fits
  std::vector<std::uint8_t> corrupt = sample_png_rgba;
  corrupt[60] ^= 0xff;  // inside the compressed pixel data
  const struct {
    const char* name;
    ImageFormat format;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"empty", ImageFormat::png, {}},
      {"truncated", ImageFormat::png, truncated},
      {"corrupt", ImageFormat::png, corrupt},
      {"png cut in its pixels", ImageFormat::png, cut_png},
      {"jpeg cut in its scan", ImageFormat::jpeg, cut_jpeg},
      {"icon with a cut png entry", ImageFormat::ico, cut_icon_png},
      {"png named jpeg", ImageFormat::jpeg, sample_png_rgba},
      {"jpeg named icon", ImageFormat::ico, sample_jpeg},
      {"half a jpeg", ImageFormat::jpeg, {sample_jpeg.begin(), sample_jpeg.begin() + 20}},
      {"icon entry past the end", ImageFormat::ico, {sample_ico.begin(), sample_ico.begin() + 40}},
      {"icon without entries", ImageFormat::ico, {0, 0, 1, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    auto decoded = decode_image(c.format, c.bytes);
    ASSERT_FALSE(decoded) << c.name;
    EXPECT_FALSE(decoded.error().empty()) << c.name;
  }
}

// A few hundred bytes may declare any size, and a decoder sets aside the whole
// picture first (a 632-byte JPEG declaring 60000 x 60000 took all memory): a
// picture declared just over the bound is refused before it is decoded.
TEST(ImageDecoder, RefusesPicturesDeclaredLargerThanTheBound) {
  ASSERT_GT(8192ull * 8193, max_image_pixels);
  std::vector<std::uint8_t> png = sample_png_rgba;
  // The IHDR chunk's data, 8192 x 8193, and its CRC.
  const std::uint8_t large_header[] = {0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x20, 0x01, 0x08,
                                       0x06, 0x00, 0x00, 0x00, 0xb9, 0xf6, 0x19, 0xfc};
  std::copy(std::begin(large_header), std::end(large_header), png.begin() + 16);
  std::vector<std::uint8_t> jpeg = sample_jpeg;
  ASSERT_EQ(jpeg[159], 0xc0);  // the frame header: length, precision, height, width
  const std::uint8_t large_frame[] = {0x20, 0x01, 0x20, 0x00};
  std::copy(std::begin(large_frame), std::end(large_frame), jpeg.begin() + 163);
  // An icon whose one entry is that PNG.
  std::vector<std::uint8_t> icon = {0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 32, 0};
  for (std::size_t value : {png.size(), std::size_t{22}})
    for (int shift = 0; shift < 32; shift += 8)
      icon.push_back(static_cast<std::uint8_t>(value >> shift));
  icon.insert(icon.end(), png.begin(), png.end());

  EXPECT_EQ(png_size(sample_png_rgba), (ImageSize{3, 2}));
  EXPECT_EQ(jpeg_size(sample_jpeg), (ImageSize{8, 8}));
  EXPECT_EQ(png_size(png), (ImageSize{8192, 8193}));
  EXPECT_EQ(jpeg_size(jpeg), (ImageSize{8192, 8193}));
  for (const auto& [format, bytes] :
       {std::pair{ImageFormat::png, png}, {ImageFormat::jpeg, jpeg}, {ImageFormat::ico, icon}}) {
    auto decoded = decode_image(format, bytes);
    ASSERT_FALSE(decoded) << static_cast<int>(format);
    EXPECT_EQ(decoded.error(), "the image is too large");
  }
}

}  // namespace
}  // namespace kavrin::platform
