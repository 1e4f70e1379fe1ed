// A new private file on Windows: created only where nothing is, written whole.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/private_file.hpp"
#include "platform/random.hpp"
#include "platform/win32/wide_text.hpp"

namespace kavrin::platform {
namespace {

namespace fs = std::filesystem;

TEST(Win32PrivateFile, WritesANewFileAndRefusesOneThatExists) {
  const fs::path folder =
      fs::temp_directory_path() / (L"kavrin-Grüße-" + std::to_wstring(random_u32()));
  fs::create_directories(folder);
  const fs::path path = folder / L"installer-é.exe";

  auto file = create_private_file(path);
  ASSERT_TRUE(file) << file.error();
  const std::vector<std::uint8_t> bytes{'M', 'Z', 0, 0xFF};
  ASSERT_TRUE(file->write(bytes));
  ASSERT_TRUE(file->close());
  std::string contents;
  {
    std::ifstream in(path, std::ios::binary);
    contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  EXPECT_EQ(contents, std::string("MZ\0\xFF", 4));

  auto again = create_private_file(path);
  ASSERT_FALSE(again);
  EXPECT_NE(again.error().find(" (os error 80) at path " + win32::narrow(path.native())),
            std::string::npos)
      << again.error();
  fs::remove_all(folder);
}

}  // namespace
}  // namespace kavrin::platform
