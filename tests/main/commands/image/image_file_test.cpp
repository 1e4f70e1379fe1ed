// Reading an image file stops at its bound, also for a file that grows while
// it is read.
#include "main/commands/image/image_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "test_paths.hpp"

namespace kavrin {
namespace {

TEST(ImageFile, ReadsUpToTheBoundAndRefusesMore) {
  auto path = std::filesystem::path(KAVRIN_BINARY_DIR) / "image-file-test.bin";
  std::ofstream(path, std::ios::binary) << std::string(10, 'x');
  auto whole = read_image_file(path.string(), 10);
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_EQ(whole->size(), 10u);

  auto larger = read_image_file(path.string(), 9);
  ASSERT_FALSE(larger);
  EXPECT_EQ(larger.error(),
            "failed to read image file " + path.string() + ": the file is larger than 9 bytes");
  EXPECT_EQ(max_image_file_bytes, 64u << 20);
  std::filesystem::remove(path);
}

TEST(ImageFile, ADeviceThatNeverEndsIsNoFile) {
  // Reading it would fill memory up to the bound for nothing.
  auto zero = read_image_file("/dev/zero");
  ASSERT_FALSE(zero);
  EXPECT_EQ(zero.error(), "failed to read image file /dev/zero: not a regular file");
}

}  // namespace
}  // namespace kavrin
