// The current user's registry through the Win32 backend, against the real
// registry of the Wine prefix: each test works in a key of its own.
#include "platform/registry.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "main/plugins/autostart/autostart.hpp"
#include "platform/autostart_entries.hpp"
#include "platform/random.hpp"
#include "platform/win32/wide_text.hpp"

namespace kavrin::platform {
namespace {

constexpr std::string_view kTestRoot = "Software\\kavrin-win32-tests";

class Win32RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = std::string(kTestRoot) + "\\" + std::to_string(random_u32());
    HKEY key = nullptr;
    // The test makes its key; the backend only opens keys.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, win32::widen(path_).c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, win32::widen(path_).c_str()); }

  std::unique_ptr<RegistryKey> open(KeyAccess access) {
    auto key = registry_->open_key(path_, access);
    EXPECT_TRUE(key) << key.error();
    return key ? std::move(key).value() : nullptr;
  }

  std::string path_;
  std::unique_ptr<CurrentUserRegistry> registry_ = make_current_user_registry();
};

TEST_F(Win32RegistryTest, ValuesKeepTheirTypeAndBytes) {
  const std::vector<std::uint8_t> binary = {0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<std::uint8_t> dword = {1, 2, 3, 4};
  const std::vector<std::uint8_t> text = reg_sz_data("C:\\Program Files\\Kavrin\\kavrin.exe ");
  const std::vector<std::uint8_t> empty;
  struct Case {
    std::string name;
    RegistryType type;
    const std::vector<std::uint8_t>& data;
  } cases[] = {{"Kavrin", RegistryType::sz, text},
               {"approved", RegistryType::binary, binary},
               {"count", RegistryType::dword, dword},
               {"empty", RegistryType::binary, empty},
               {"Программа", RegistryType::sz, text}};
  auto writer = open(KeyAccess::set_value);
  for (const Case& c : cases) ASSERT_TRUE(writer->set_value(c.name, c.type, c.data)) << c.name;
  auto reader = open(KeyAccess::read);
  for (const Case& c : cases) {
    auto value = reader->query_value(c.name);
    ASSERT_TRUE(value) << c.name << ": " << value.error();
    EXPECT_EQ(*value, (RegistryValue{c.type, c.data})) << c.name;
  }
  // Names compare without regard to case, and a set replaces the old value.
  ASSERT_TRUE(writer->set_value("KAVRIN", RegistryType::binary, dword));
  EXPECT_EQ(*reader->query_value("kavrin"), (RegistryValue{RegistryType::binary, dword}));
}

TEST_F(Win32RegistryTest, FailuresCarryTheSystemTextAndCode) {
  const std::string not_found = win32::system_error_text(ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(not_found.ends_with(". (os error 2)") || not_found.ends_with(" (os error 2)"));
  EXPECT_GT(not_found.size(), std::string(" (os error 2)").size());

  auto writer = open(KeyAccess::set_value);
  ASSERT_TRUE(writer->set_value("Kavrin", RegistryType::sz, reg_sz_data("x")));
  ASSERT_TRUE(writer->delete_value("Kavrin"));
  auto again = writer->delete_value("Kavrin");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), not_found);

  auto missing_value = open(KeyAccess::read)->query_value("Kavrin");
  ASSERT_FALSE(missing_value);
  EXPECT_EQ(missing_value.error(), not_found);

  // Keys are never made by opening them.
  auto missing_key = registry_->open_key(path_ + "\\absent", KeyAccess::set_value);
  ASSERT_FALSE(missing_key);
  EXPECT_EQ(missing_key.error(), not_found);
}

// The autostart commands as the program runs them, against the prefix's real
// Run key, under an entry name of the test's own.
TEST_F(Win32RegistryTest, AutostartEntryRoundTripsThroughTheRealRunKey) {
  // The Run key exists in every profile; StartupApproved\Run may not.
  auto run = registry_->open_key(kAutostartRunKey, KeyAccess::read);
  if (!run) GTEST_SKIP() << "no Run key in this prefix: " << run.error();

  // The Run value is all there is on Windows: the backend's entries add nothing.
  auto entries = make_autostart_entries();
  AutostartState state =
      autostart_state("app.kavrin.test", "kavrin-test-" + std::to_string(random_u32()),
                      "C:\\Program Files\\Kavrin\\kavrin.exe");
  ASSERT_TRUE(autostart_enable(*registry_, *entries, state));
  auto value =
      registry_->open_key(kAutostartRunKey, KeyAccess::read).value()->query_value(state.entry_name);
  ASSERT_TRUE(value) << value.error();
  EXPECT_EQ(*value, (RegistryValue{RegistryType::sz, reg_sz_data(run_value_text(state))}));
  EXPECT_EQ(autostart_is_enabled(*registry_, state).value(), true);

  ASSERT_TRUE(autostart_disable(*registry_, *entries, state));
  EXPECT_EQ(autostart_is_enabled(*registry_, state).value(), false);
  auto second = autostart_disable(*registry_, *entries, state);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), win32::system_error_text(ERROR_FILE_NOT_FOUND));

  // Whatever enable wrote under StartupApproved (when the key exists) goes too.
  HKEY approved = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, win32::widen(kAutostartApprovedKey).c_str(), 0,
                    KEY_SET_VALUE, &approved) == ERROR_SUCCESS) {
    RegDeleteValueW(approved, win32::widen(state.entry_name).c_str());
    RegCloseKey(approved);
  }
}

}  // namespace
}  // namespace kavrin::platform
