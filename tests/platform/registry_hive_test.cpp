/*
 * Tests a registry kept in files: a RegistryHive over a folder stores keys and values in a file
 * named hive, next to hive.lock, and RegistryKey objects opened from it read and write values. The
 * tests check that reads create nothing, that key and value names ignore letter case, and that raw
 * types and bytes survive a new RegistryHive instance. They also check that rights follow the mode
 * a key was opened with, and that errors carry Windows message texts and codes. Further tests
 * cover private file modes, refusal to overwrite a damaged file, the XDG default folder and the
 * UTF-16 helpers.
 */
#include "platform/linux/registry_hive.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/os_error.hpp"
#include "platform/scratch_folder.hpp"

namespace kavrin::platform {
namespace {

namespace fs = std::filesystem;

// In a fresh hive the Run key exists, but StartupApproved\Run does not until create_key makes it.
constexpr std::string_view kRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr std::string_view kApproved =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
// These are the error texts the hive returns, in the "message (os error N)" form that
// os_error_text builds at the end of this file.
const std::string kNotFound = "The system cannot find the file specified. (os error 2)";
const std::string kDenied = "Access is denied. (os error 5)";
const std::string kCorrupt = "The configuration registry database is corrupt. (os error 1009)";

class RegistryHiveTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty());
    root_ = scratch_.path();
    // The hive folder lies two levels below the scratch root and is not created here, so a test
    // can check that reading leaves it absent.
    folder_ = root_ / "config" / "kavrin-registry";
  }

  // Each call builds a new RegistryHive on the same folder, so keys from two calls share nothing
  // in memory and see each other's writes only through the file. The result is null when opening
  // failed.
  std::unique_ptr<RegistryKey> open(std::string_view key, KeyAccess access) {
    RegistryHive hive(folder_);
    auto opened = hive.open_key(key, access);
    EXPECT_TRUE(opened.ok()) << opened.error();
    return opened ? std::move(*opened) : nullptr;
  }

  std::string hive_bytes() const {
    std::ifstream in(folder_ / "hive", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  test::ScratchFolder scratch_{"kavrin-hive"};
  fs::path root_;
  fs::path folder_;
};

TEST_F(RegistryHiveTest, FreshHiveHasTheRunKeyOnlyAndReadsCreateNothing) {
  RegistryHive hive(folder_);
  ASSERT_TRUE(hive.open_key(kRun, KeyAccess::read).ok());
  auto approved = hive.open_key(kApproved, KeyAccess::set_value);
  ASSERT_FALSE(approved.ok());
  EXPECT_EQ(approved.error(), kNotFound);
  // Querying a value in a fresh hive gives not-found. Neither this query nor the opens above may
  // create the folder.
  auto query = open(kRun, KeyAccess::read)->query_value("Kavrin");
  ASSERT_FALSE(query.ok());
  EXPECT_EQ(query.error(), kNotFound);
  EXPECT_FALSE(fs::exists(folder_));
}

TEST_F(RegistryHiveTest, KeepsTypesAndRawBytesAcrossInstances) {
  const auto text = reg_sz_data("/opt/kavrin/kavrin ");
  const std::vector<std::uint8_t> odd = {0xde, 0xad, 0x00};
  {
    auto key = open(kRun, KeyAccess::set_value);
    ASSERT_TRUE(key->set_value("Kavrin", RegistryType::sz, text).ok());
    // An arbitrary type number and bytes ending in a NUL must come back unchanged.
    ASSERT_TRUE(key->set_value("Other", static_cast<RegistryType>(0x4242), odd).ok());
    // A value with no bytes must also round-trip, and it stays distinct from a missing value.
    ASSERT_TRUE(key->set_value("Empty", RegistryType::binary, {}).ok());
  }
  auto key = open(kRun, KeyAccess::read);
  auto got = key->query_value("kavrin");  // value names ignore letter case
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(*got, (RegistryValue{RegistryType::sz, text}));
  EXPECT_EQ(*key->query_value("Other"), (RegistryValue{static_cast<RegistryType>(0x4242), odd}));
  EXPECT_EQ(*key->query_value("Empty"), (RegistryValue{RegistryType::binary, {}}));
}

TEST_F(RegistryHiveTest, ReplacesAndDeletesValuesWithTheWindowsCodes) {
  auto key = open(kRun, KeyAccess::set_value);
  ASSERT_TRUE(key->set_value("Kavrin", RegistryType::sz, reg_sz_data("a")).ok());
  // Writing "KAVRIN" replaces "Kavrin" rather than adding a second value, because names compare
  // without case. A read through a fresh hive sees the new dword type.
  ASSERT_TRUE(key->set_value("KAVRIN", RegistryType::dword, std::vector<std::uint8_t>(4)).ok());
  EXPECT_EQ(open(kRun, KeyAccess::read)->query_value("Kavrin")->type, RegistryType::dword);
  EXPECT_TRUE(key->delete_value("kavrin").ok());
  // A second delete of the same name gives not-found (error 2).
  auto again = key->delete_value("Kavrin");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), kNotFound);
}

TEST_F(RegistryHiveTest, RightsFollowTheOpenMode) {
  auto reader = open(kRun, KeyAccess::read);
  // A key opened for reading cannot set or delete, and one opened only to set values cannot query;
  // each attempt gives error 5.
  EXPECT_EQ(reader->set_value("Kavrin", RegistryType::sz, reg_sz_data("x")).error(), kDenied);
  EXPECT_EQ(reader->delete_value("Kavrin").error(), kDenied);
  EXPECT_EQ(open(kRun, KeyAccess::set_value)->query_value("Kavrin").error(), kDenied);
}

TEST_F(RegistryHiveTest, FilesArePrivateToTheUser) {
  ASSERT_TRUE(open(kRun, KeyAccess::set_value)
                  ->set_value("Kavrin", RegistryType::sz, reg_sz_data("x"))
                  .ok());
  const auto mode = [](const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 0777;
  };
  // Only the 0777 bits are compared. The folder must be 0700 and both files 0600, and no hive.new
  // file may remain after the write.
  EXPECT_EQ(mode(folder_), 0700u);
  EXPECT_EQ(mode(folder_ / "hive"), 0600u);
  EXPECT_EQ(mode(folder_ / "hive.lock"), 0600u);
  EXPECT_FALSE(fs::exists(folder_ / "hive.new"));
}

TEST_F(RegistryHiveTest, CorruptOrTornFileIsAnErrorAndIsNeverEmptied) {
  ASSERT_TRUE(open(kRun, KeyAccess::set_value)
                  ->set_value("Kavrin", RegistryType::sz, reg_sz_data("x"))
                  .ok());
  const std::string whole = hive_bytes();
  // The broken files are half of a valid hive, an empty file, plain text, and well-formed JSON
  // whose value data the hive refuses. Each must make both open_key and create_key fail with error
  // 1009.
  for (const std::string& broken :
       {whole.substr(0, whole.size() / 2), std::string(), std::string("not a hive"),
        std::string(R"({"format":"kavrin-registry-hive","version":1,"keys":[{"path":"Run",)"
                    R"("values":[{"name":"a","type":1,"data":"0g"}]}]})")}) {
    std::ofstream(folder_ / "hive", std::ios::binary | std::ios::trunc) << broken;
    RegistryHive hive(folder_);
    auto opened = hive.open_key(kRun, KeyAccess::set_value);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error(), kCorrupt);
    EXPECT_EQ(hive.create_key(kApproved).error(), kCorrupt);
    // The exact bytes are compared, so a path that wrote a fresh, empty hive over the damaged file
    // would fail here.
    EXPECT_EQ(hive_bytes(), broken);
  }
}

TEST_F(RegistryHiveTest, ACorruptionAfterOpeningFailsTheWriteAndKeepsTheFile) {
  // The key is opened while no file exists, and the file written afterwards cannot be parsed.
  // set_value must fail with 1009 and leave the single "{" in place.
  auto key = open(kRun, KeyAccess::set_value);
  fs::create_directories(folder_);
  std::ofstream(folder_ / "hive", std::ios::binary) << "{";
  EXPECT_EQ(key->set_value("Kavrin", RegistryType::sz, reg_sz_data("x")).error(), kCorrupt);
  EXPECT_EQ(hive_bytes(), "{");
}

TEST_F(RegistryHiveTest, CreatedKeysOpenAndDefaultFolderFollowsXdg) {
  RegistryHive hive(folder_);
  ASSERT_TRUE(hive.create_key(kApproved).ok());
  // Key paths ignore case too: the all-lowercase path opens the key created in mixed case.
  EXPECT_TRUE(hive.open_key("software\\microsoft\\windows\\currentversion\\explorer\\"
                            "startupapproved\\run",
                            KeyAccess::read)
                  .ok());

  const char* saved = std::getenv("XDG_CONFIG_HOME");
  // The variable is saved and then restored, or removed if it was unset, so later tests see the
  // environment as it was. A relative value is not used; the test only asserts that the relative
  // folder is not chosen.
  const std::string restore = saved ? saved : "";
  ::setenv("XDG_CONFIG_HOME", "/somewhere/config", 1);
  EXPECT_EQ(RegistryHive::default_folder(), fs::path("/somewhere/config/kavrin-registry"));
  ::setenv("XDG_CONFIG_HOME", "relative/config", 1);  // not absolute: ignored
  EXPECT_NE(RegistryHive::default_folder(), fs::path("relative/config/kavrin-registry"));
  if (saved) {
    ::setenv("XDG_CONFIG_HOME", restore.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

TEST(RegSzData, IsUtf16LittleEndianWithItsNul) {
  // Each UTF-16 unit is written low byte first, followed by a NUL unit: "K " gives 'K',0,' ',0 and
  // then 0,0.
  EXPECT_EQ(reg_sz_data("K "), (std::vector<std::uint8_t>{'K', 0, ' ', 0, 0, 0}));
  EXPECT_EQ(reg_sz_data("\xd0\xaf"), (std::vector<std::uint8_t>{0x2f, 0x04, 0, 0}));  // Я
  EXPECT_EQ(reg_sz_data("\xf0\x9f\x98\x80"),  // U+1F600 as a surrogate pair
            (std::vector<std::uint8_t>{0x3d, 0xd8, 0x00, 0xde, 0, 0}));
  // A byte that is not valid UTF-8 becomes U+FFFD, written as fd ff, instead of failing.
  EXPECT_EQ(reg_sz_data("\xff"), (std::vector<std::uint8_t>{0xfd, 0xff, 0, 0}));
}

TEST(RegSzText, ReadsUtf16LittleEndianUpToItsNul) {
  // Reading stops at the first NUL unit or at the end of the data and drops an odd last byte. An
  // unpaired surrogate becomes U+FFFD (ef bf bd in UTF-8) without losing the text after it.
  const std::pair<std::vector<std::uint8_t>, std::string> cases[] = {
      {reg_sz_data("proxy.test:3128"), "proxy.test:3128"},
      {reg_sz_data("\xd0\xaf \xf0\x9f\x98\x80"), "\xd0\xaf \xf0\x9f\x98\x80"},
      {{'a', 0, 'b', 0}, "ab"},             // no NUL at the end
      {{'a', 0, 0, 0, 'b', 0, 0, 0}, "a"},  // text ends at the first NUL
      {{'a', 0, 'b'}, "a"},                 // an odd last byte
      {{0x3d, 0xd8, 'a', 0},
       "\xef\xbf\xbd"
       "a"},                           // an unpaired high surrogate
      {{0x00, 0xde}, "\xef\xbf\xbd"},  // a lone low surrogate
      {{}, ""},
  };
  for (const auto& [data, text] : cases) EXPECT_EQ(reg_sz_text(data), text) << text;
}

TEST(OsError, TextIsTheMessageAndTheCode) {
  // These codes give the same message texts the hive errors above use, each followed by its code
  // in parentheses.
  EXPECT_EQ(os_error_text(2), "The system cannot find the file specified. (os error 2)");
  EXPECT_EQ(os_error_text(5), "Access is denied. (os error 5)");
  EXPECT_EQ(os_error_text(87), "The parameter is incorrect. (os error 87)");
}

}  // namespace
}  // namespace kavrin::platform
