/*
 * Drives the autostart plug-in through a built application, the way a page calls it, against a
 * registry hive and an autostart folder that live in a fresh temporary folder for each fixture.
 * Most tests call enable, disable and is_enabled and then read the hive values and the entry file
 * back to see what changed. The last two tests check that building fails without an executable
 * path, and that a command is refused before set-up. Each fixture owns its folder and removes it
 * when destroyed.
 */
#include "main/plugins/autostart/autostart_plugin.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "main/app_fixture.hpp"
#include "main/commands/core_commands.hpp"
#include "main/fake_webview.hpp"
#include "main/plugin_call.hpp"
#include "platform/linux/autostart_entries.hpp"
#include "platform/linux/registry_hive.hpp"
#include "platform/os_error.hpp"

namespace kavrin {
namespace {

using json = nlohmann::json;
using platform::KeyAccess;
using platform::RegistryHive;
using platform::RegistryType;
using platform::RegistryValue;
using testing::answer_error;
using testing::answer_ok;
using testing::call_plugin;

constexpr const char* kProgram = "/opt/kavrin/kavrin";

// A real hive and a real autostart folder in a fresh temporary folder, and an
// application whose autostart plug-in uses them.
struct AutostartFixture {
  // The folder name joins the process id and a per-fixture counter, so fixtures in one process,
  // and in test processes running side by side, do not share a folder. The plug-in gets no launch
  // arguments and always reports kProgram as its executable.
  explicit AutostartFixture(std::optional<std::string> entry_name = std::nullopt)
      : folder(
            std::filesystem::temp_directory_path() /
            ("kavrin-autostart-" + std::to_string(::getpid()) + "-" + std::to_string(counter++))),
        hive(std::make_shared<RegistryHive>(folder)),
        entries(std::make_shared<platform::XdgAutostartEntries>(folder / "autostart")),
        fixture(builder(std::make_shared<AutostartPlugin>(
            std::vector<std::string>{}, std::move(entry_name), hive,
            [] { return Result<std::string>(kProgram); }, entries))) {}
  // Removing the folder takes the hive and the entry files with it, so no value or entry outlives
  // the test.
  ~AutostartFixture() { std::filesystem::remove_all(folder); }

  static AppBuilder builder(std::shared_ptr<AutostartPlugin> plugin) {
    AppBuilder b("0123456789abcdefghij", "");
    auto built = build_plugin(autostart_plugin(std::move(plugin)));
    EXPECT_TRUE(built) << built.error();
    b.add_plugin(std::move(built).value());
    return b;
  }

  std::optional<testing::PluginAnswer> call(const std::string& command) {
    return call_plugin(*fixture.app, "plugin:autostart|" + command);
  }

  // Nothing both when the key cannot be opened and when the value cannot be read, so EXPECT_FALSE
  // on it covers a missing key as well as a missing value.
  std::optional<RegistryValue> value(std::string_view key, std::string_view name) {
    auto open = hive->open_key(key, KeyAccess::read);
    if (!open) return std::nullopt;
    auto read = (*open)->query_value(name);
    if (!read) return std::nullopt;
    return *read;
  }

  void put(std::string_view key, std::string_view name, RegistryType type,
           std::vector<std::uint8_t> data) {
    auto open = hive->open_key(key, KeyAccess::set_value);
    ASSERT_TRUE(open) << open.error();
    ASSERT_TRUE((*open)->set_value(name, type, data));
  }

  static inline int counter = 0;
  // Declared before hive, entries and fixture because the constructor builds them from it. Fields
  // initialise in declaration order, so moving this below them would hand them an empty path.
  std::filesystem::path folder;
  std::shared_ptr<RegistryHive> hive;
  std::shared_ptr<platform::XdgAutostartEntries> entries;
  testing::AppFixture fixture;

  // The application's entry in the autostart folder.
  std::filesystem::path entry_file() const {
    // The entry file is named after the application's identifier, not after the entry name the
    // plug-in uses in the hive.
    return entries->entry_path(fixture.app->context().settings.identifier);
  }
};

// What enable writes as the approval. Only its last eight bytes decide, and here they are all
// zero, so it approves.
const RegistryValue kApproved{RegistryType::binary, {0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};

TEST(AutostartPlugin, EnableWritesBothValuesUnderTheProductName) {
  AutostartFixture f;
  // The approval key is created first because enable writes an approval only where that key
  // already exists.
  ASSERT_TRUE(f.hive->create_key(kAutostartApprovedKey));
  EXPECT_EQ(f.call("enable"), answer_ok(nullptr));
  // With no launch arguments, the run value is the program path followed by one blank.
  EXPECT_EQ(f.value(kAutostartRunKey, "Kavrin"),
            (RegistryValue{RegistryType::sz, platform::reg_sz_data(std::string(kProgram) + " ")}));
  EXPECT_EQ(f.value(kAutostartApprovedKey, "Kavrin"), kApproved);
  EXPECT_EQ(f.call("is_enabled"), answer_ok(true));
  EXPECT_TRUE(std::filesystem::is_regular_file(f.entry_file()));
}

TEST(AutostartPlugin, EnableWithoutTheApprovalKeyWritesOnlyTheRunValueAndCreatesNoKey) {
  // A custom entry name replaces the product name as the value name. With no approval key,
  // is_enabled still answers true because a missing approval counts as approved.
  AutostartFixture f("Другое имя");
  EXPECT_EQ(f.call("enable"), answer_ok(nullptr));
  EXPECT_TRUE(f.value(kAutostartRunKey, "Другое имя"));
  EXPECT_FALSE(f.value(kAutostartRunKey, "Kavrin"));
  EXPECT_FALSE(f.hive->open_key(kAutostartApprovedKey, KeyAccess::read));
  EXPECT_EQ(f.call("is_enabled"), answer_ok(true));
}

TEST(AutostartPlugin, IsEnabledNeedsATextRunValueAndAnApprovalThatIsNotSwitchedOff) {
  struct Case {
    const char* what;
    RegistryType run_type;
    std::vector<std::uint8_t> approval;  // empty: none written
    bool enabled;
  };
  // Switched off means a nonzero byte among the last eight: in the third case the byte at index 4
  // is 1. The 7-byte approval is too short to be judged, so it approves. A dword holding 1,0,0,0
  // shows that a value of a non-text type does not count.
  const Case cases[] = {
      {"no approval value", RegistryType::sz, {}, true},
      {"approval under 8 bytes", RegistryType::sz, {0x03, 1, 1, 1, 1, 1, 1}, true},
      {"approval switched off", RegistryType::sz, {0x03, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, false},
      {"expandable text", RegistryType::expand_sz, {}, true},
      {"a number under the name", RegistryType::dword, {}, false},
  };
  // A fresh fixture for each case keeps one case's values out of the next.
  for (const Case& c : cases) {
    AutostartFixture f;
    ASSERT_TRUE(f.hive->create_key(kAutostartApprovedKey));
    // Another program's path still counts: the text is not compared.
    f.put(kAutostartRunKey, "Kavrin", c.run_type,
          c.run_type == RegistryType::dword ? std::vector<std::uint8_t>{1, 0, 0, 0}
                                            : platform::reg_sz_data("C:\\other.exe"));
    if (!c.approval.empty())
      f.put(kAutostartApprovedKey, "Kavrin", RegistryType::binary, c.approval);
    EXPECT_EQ(f.call("is_enabled"), answer_ok(c.enabled)) << c.what;
  }
}

TEST(AutostartPlugin, EnableRewritesAnApprovalThatWasSwitchedOff) {
  AutostartFixture f;
  ASSERT_TRUE(f.hive->create_key(kAutostartApprovedKey));
  EXPECT_EQ(f.call("enable"), answer_ok(nullptr));
  // A nonzero tail marks the approval as switched off, as if the user turned the entry off after
  // enable. The second enable must then overwrite it with kApproved.
  f.put(kAutostartApprovedKey, "Kavrin", RegistryType::binary,
        {0x03, 0, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9});
  EXPECT_EQ(f.call("is_enabled"), answer_ok(false));
  EXPECT_EQ(f.call("enable"), answer_ok(nullptr));
  EXPECT_EQ(f.value(kAutostartApprovedKey, "Kavrin"), kApproved);
  EXPECT_EQ(f.call("is_enabled"), answer_ok(true));
}

TEST(AutostartPlugin, DisableRemovesTheRunValueOnceAndThenFailsWithFileNotFound) {
  AutostartFixture f;
  ASSERT_TRUE(f.hive->create_key(kAutostartApprovedKey));
  EXPECT_EQ(f.call("enable"), answer_ok(nullptr));
  EXPECT_TRUE(std::filesystem::exists(f.entry_file()));
  EXPECT_EQ(f.call("disable"), answer_ok(nullptr));
  EXPECT_FALSE(f.value(kAutostartRunKey, "Kavrin"));
  EXPECT_FALSE(std::filesystem::exists(f.entry_file()));
  // Disable deletes only the run value and the entry file. The approval stays, yet is_enabled
  // turns false because the run value is gone.
  EXPECT_EQ(f.value(kAutostartApprovedKey, "Kavrin"), kApproved);
  EXPECT_EQ(f.call("is_enabled"), answer_ok(false));
  // A second disable finds no run value to delete and reports the system's file-not-found text as
  // a command error.
  EXPECT_EQ(f.call("disable"),
            answer_error("The system cannot find the file specified. (os error 2)"));
}

TEST(AutostartPlugin, WithoutTheExecutablesPathTheBuildFails) {
  AppBuilder builder("0123456789abcdefghij", "");
  builder.core_plugins(make_core_plugins);
  auto plugin = std::make_shared<AutostartPlugin>(
      std::vector<std::string>{}, std::nullopt, std::make_shared<RegistryHive>("/nonexistent"),
      [] { return Result<std::string>(fail(platform::os_error_text(5))); });
  builder.add_plugin(*build_plugin(autostart_plugin(plugin)));
  // Building the application sets up the plug-in, which asks for the executable path. The failure
  // must come out of build_app and name both the system text and the plug-in.
  auto app = build_app(std::move(builder), build_app_context(AssetTable()));
  ASSERT_FALSE(app);
  EXPECT_NE(app.error().find(platform::os_error_text(5)), std::string::npos) << app.error();
  EXPECT_NE(app.error().find("autostart"), std::string::npos) << app.error();
}

TEST(AutostartPlugin, BeforeItsSetUpACommandIsRefusedAndAnotherWordIsNotItsOwn) {
  // Constructed directly and never set up through an application, so handle runs with no
  // application behind it.
  AutostartPlugin plugin(
      {}, std::nullopt, std::make_shared<RegistryHive>("/nonexistent"),
      [] { return Result<std::string>(kProgram); },
      std::make_shared<platform::XdgAutostartEntries>("/nonexistent"));
  auto webview = std::make_shared<testing::FakeWebView>();
  std::optional<BridgeAnswer> answer;
  auto call = [&](const std::string& word) {
    return plugin.handle(word,
                         Invocation(word, BridgeCall(), webview,
                                    Responder::make([&](BridgeAnswer a) { answer = a; }), nullptr));
  };
  // A word the plug-in does not own returns false and leaves the responder unanswered.
  EXPECT_FALSE(call("remove"));
  EXPECT_FALSE(answer);
  // A word it owns returns true, as handled, and is answered at once with a failure.
  EXPECT_TRUE(call("enable"));
  ASSERT_TRUE(answer);
  const auto* failure = std::get_if<BridgeFailure>(&*answer);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->value, "runtime error: the application has ended");
}

}  // namespace
}  // namespace kavrin
