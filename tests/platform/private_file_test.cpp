// A new private file: mode 0600 whatever the umask, and never a file or a
// link that is already there.
#include "platform/private_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kavrin::platform {
namespace {

namespace fs = std::filesystem;

class PrivateFileTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("kavrin-private-file-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directory(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
};

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(PrivateFileTest, WritesTheBytesIntoANewFileOnlyTheUserMayRead) {
  // With the umask at 0 nothing is masked off, yet the file must still come out 0600, so its mode
  // cannot depend on the umask. The old mask is put back at once so later tests keep it.
  const mode_t saved = ::umask(0);
  auto file = create_private_file(folder_ / "installer.exe");
  ::umask(saved);
  ASSERT_TRUE(file) << file.error();
  const std::vector<std::uint8_t> bytes{'M', 'Z', 0, 0xFF};
  ASSERT_TRUE(file->write(bytes));
  ASSERT_TRUE(file->close());
  struct stat info {};
  ASSERT_EQ(::stat((folder_ / "installer.exe").c_str(), &info), 0);
  // Only permission bits are compared (07777 drops the file-type bits), so a stray setuid, setgid
  // or sticky bit would also fail the check.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  // The bytes include a NUL and 0xFF, so the expected string is built with an explicit length of
  // 4; a plain literal would stop at the NUL.
  EXPECT_EQ(contents(folder_ / "installer.exe"), std::string("MZ\0\xFF", 4));
}

TEST_F(PrivateFileTest, RefusesAnExistingFileAndALinkLeavingBothUntouched) {
  { std::ofstream(folder_ / "target") << "kept"; }
  fs::create_symlink(folder_ / "target", folder_ / "link");
  // The dangling link is refused too, and "absent" must still not exist afterwards: creating the
  // file must not follow the link and make its target.
  fs::create_symlink(folder_ / "absent", folder_ / "dangling");
  for (const char* name : {"target", "link", "dangling"}) {
    auto file = create_private_file(folder_ / name);
    ASSERT_FALSE(file) << name;
    // Each of the three names gives the system text for errno 17 followed by the full path.
    EXPECT_EQ(file.error(), "File exists (os error 17) at path " + (folder_ / name).string());
  }
  EXPECT_EQ(contents(folder_ / "target"), "kept");
  EXPECT_FALSE(fs::exists(folder_ / "absent"));
}

}  // namespace
}  // namespace kavrin::platform
