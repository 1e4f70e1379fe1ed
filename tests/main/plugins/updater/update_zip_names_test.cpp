// Installer names of a ZIP archive in any script: the archive's UTF-8 names
// reach the file system whole, whatever the system's narrow code page holds.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <string>

#include "main/plugins/updater/installer_launch.hpp"
#include "main/update_zip.hpp"
#include "platform/private_file.hpp"

namespace kavrin::testing {
namespace {

using namespace kavrin::updater;
namespace fs = std::filesystem;

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

struct ZipNamesTest : ::testing::Test {
  ZipNamesTest() {
#ifndef _WIN32
    // The program runs in the user's locale, which GTK takes at start-up and
    // which is UTF-8 on Linux; a test program starts in "C", where names
    // outside ASCII have no narrow form at all.
    std::setlocale(LC_CTYPE, "C.UTF-8");
#endif
    folder = *create_updater_folder(fs::temp_directory_path(), "Kavrin", "1.6.0");
  }
  ~ZipNamesTest() override {
    std::setlocale(LC_CTYPE, "C");
    fs::remove_all(folder);
  }
  fs::path folder;
};

TEST_F(ZipNamesTest, InstallerNamesOutsideTheNarrowCodePageAreExtracted) {
  // Cyrillic is outside code page 1252, Latin accents outside 1251, and Han
  // outside both.
  for (const std::string name : {"Установка.exe", "Instalación.msi", "安装程序-Установка.exe"}) {
    SCOPED_TRACE(name);
    const fs::path case_folder = folder / std::to_string(name.size());
    fs::create_directory(case_folder);
    auto zip = make_utf8_zip({{"прочти.тхт", "r"}, {name, "MZ.."}});
    auto found = extract_installer(bytes_of(zip), case_folder);
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(platform::path_text(found->filename()), name);
    std::ifstream in(*found, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "MZ..");
  }
}

TEST_F(ZipNamesTest, SuchNamesThatLeaveTheFolderAreStillRefused) {
  for (const std::string name : {"../Установка.exe", "..\\Установка.exe", "/Установка.exe",
                                 "C:\\Установка.exe", "bin/../../Установка.exe"}) {
    SCOPED_TRACE(name);
    auto found = extract_installer(bytes_of(make_utf8_zip({{name, "MZ"}})), folder);
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error(), "invalid Zip archive: Invalid file path");
  }
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_FALSE(fs::exists(folder.parent_path() / fs::path(u8"Установка.exe")));
}

}  // namespace
}  // namespace kavrin::testing
