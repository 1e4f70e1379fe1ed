/*
 * Tests the autostart functions that keep an application's run value, its approval value and its
 * platform entry in step. They run against an in-memory registry and entry store that record their
 * calls and can be told to fail. The fixture's registry starts with the run key but no approval
 * key, so tests that need an approval add that key first. Two further rules are pinned down:
 * startup_approved judges only the last eight bytes, and run_value_text builds the text from the
 * path and the arguments.
 */
#include "main/plugins/autostart/autostart.hpp"

#include <gtest/gtest.h>

#include "platform/fake/autostart_entries_fake.hpp"
#include "platform/fake/registry_fake.hpp"
#include "platform/os_error.hpp"

namespace kavrin {
namespace {

using platform::FakeAutostartEntries;
using platform::FakeRegistry;
using platform::KeyAccess;
using platform::RegistryType;
using platform::RegistryValue;
using Op = FakeRegistry::Op;
using Bytes = std::vector<std::uint8_t>;

// The system's file-not-found text, which the commands report when the run key or the run value is
// missing.
const std::string kNotFound = "The system cannot find the file specified. (os error 2)";
// The approval enable writes. Its last eight bytes are zero, so startup_approved accepts it.
const Bytes kApprovedBytes = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// What the shell writes when the user switches an entry off: 03, then a time.
const Bytes kSwitchedOff = {3, 0, 0, 0, 0x10, 0x2f, 0x6c, 0x1e, 0x9a, 0x4b, 0xdb, 0x01};

class AutostartTest : public testing::Test {
 protected:
  // Not const, because one test adds launch arguments before enabling.
  AutostartState state = autostart_state("app.kavrin.desktop", "Kavrin", "/opt/kavrin/kavrin");
  FakeRegistry registry;
  FakeAutostartEntries entries;

  // A failed query fails the test and also reads as false, so callers only need to check the
  // boolean.
  bool enabled() {
    auto answer = autostart_is_enabled(registry, state);
    EXPECT_TRUE(answer.ok()) << answer.error();
    return answer.ok() && *answer;
  }
};

TEST_F(AutostartTest, EnableWritesOnlyTheRunValueWhenTheShellKeyIsMissing) {
  ASSERT_TRUE(autostart_enable(registry, entries, state).ok());
  EXPECT_EQ(registry.value(kAutostartRunKey, "Kavrin"),
            (RegistryValue{RegistryType::sz, platform::reg_sz_data("/opt/kavrin/kavrin ")}));
  // Enable opens the missing approval key but does not create it.
  EXPECT_FALSE(registry.has_key(kAutostartApprovedKey));
  EXPECT_TRUE(enabled());
  // Only the first three calls are compared: opening the run key for writing, setting the value,
  // then trying to open the approval key. The calls made later by enabled() are left out.
  const auto calls = registry.calls();
  const std::vector<FakeRegistry::Call> writes(calls.begin(), calls.begin() + 3);
  EXPECT_EQ(writes, (std::vector<FakeRegistry::Call>{
                        {Op::open, std::string(kAutostartRunKey), "", KeyAccess::set_value},
                        {Op::set_value, "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                         "Kavrin", KeyAccess::set_value},
                        {Op::open, std::string(kAutostartApprovedKey), "", KeyAccess::set_value},
                    }));
}

TEST_F(AutostartTest, ApprovalFollowsTheShellValueAndEnableRestoresIt) {
  registry.add_key(kAutostartApprovedKey);
  ASSERT_TRUE(autostart_enable(registry, entries, state).ok());
  EXPECT_EQ(registry.value(kAutostartApprovedKey, "Kavrin"),
            (RegistryValue{RegistryType::binary, kApprovedBytes}));
  EXPECT_TRUE(enabled());

  // kSwitchedOff has nonzero bytes among its last eight, so it reads as switched off until enable
  // overwrites it with kApprovedBytes.
  registry.put(kAutostartApprovedKey, "Kavrin", RegistryType::binary, kSwitchedOff);
  EXPECT_FALSE(enabled());
  ASSERT_TRUE(autostart_enable(registry, entries, state).ok());
  EXPECT_EQ(registry.value(kAutostartApprovedKey, "Kavrin")->data, kApprovedBytes);
  EXPECT_TRUE(enabled());
}

TEST(StartupApproved, LastEightBytesDecide) {
  // From these cases: data shorter than eight bytes approves, and otherwise any nonzero byte in
  // the last eight switches the entry off. So a leading 3 with a zero tail still approves, while a
  // 1 at index 4 of twelve bytes, the first byte of the tail, does not.
  const struct {
    Bytes data;
    bool approved;
  } cases[] = {
      {{}, true},
      {{3, 1, 1, 1, 1, 1, 1}, true},  // under 8 bytes
      {{0, 0, 0, 0, 0, 0, 0, 0}, true},
      {{0, 0, 0, 0, 0, 0, 0, 1}, false},
      {{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
      {{3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},  // only the tail counts
      {{2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(startup_approved(c.data), c.approved) << testing::PrintToString(c.data);
  }
}

TEST_F(AutostartTest, OnlyTextTypedRunValuesCountAndTheirTextIsNotCompared) {
  // One registry serves every case, and each put overwrites the previous value under the same
  // name. The bytes are always the same text, so only the type decides.
  const struct {
    RegistryType type;
    bool present;
  } cases[] = {{RegistryType::sz, true},       {RegistryType::expand_sz, true},
               {RegistryType::multi_sz, true}, {RegistryType::dword, false},
               {RegistryType::binary, false},  {RegistryType::none, false}};
  for (const auto& c : cases) {
    registry.put(kAutostartRunKey, "Kavrin", c.type, platform::reg_sz_data("C:\\other.exe"));
    EXPECT_EQ(enabled(), c.present) << static_cast<int>(c.type);
  }
}

TEST_F(AutostartTest, ValueProblemsNeverFailIsEnabled) {
  registry.add_key(kAutostartApprovedKey);
  ASSERT_TRUE(autostart_enable(registry, entries, state).ok());
  registry.put(kAutostartApprovedKey, "Kavrin", RegistryType::binary, kSwitchedOff);
  // An approval that cannot be read counts as approved even though the stored bytes say switched
  // off. A run value that cannot be read makes is_enabled answer false instead of failing.
  registry.fail(Op::query_value, kAutostartApprovedKey, platform::kErrorAccessDenied);
  EXPECT_TRUE(enabled());  // an unreadable approval approves
  registry.fail(Op::query_value, kAutostartRunKey, platform::kErrorAccessDenied);
  EXPECT_FALSE(enabled());  // an unreadable Run value is absent
}

TEST_F(AutostartTest, DisableRemovesTheRunValueOnceAndLeavesTheApproval) {
  registry.add_key(kAutostartApprovedKey);
  ASSERT_TRUE(autostart_enable(registry, entries, state).ok());
  ASSERT_TRUE(autostart_disable(registry, entries, state).ok());
  EXPECT_FALSE(registry.value(kAutostartRunKey, "Kavrin"));
  EXPECT_TRUE(registry.value(kAutostartApprovedKey, "Kavrin"));
  EXPECT_FALSE(enabled());
  auto again = autostart_disable(registry, entries, state);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), kNotFound);
}

TEST(Autostart, WithoutTheRunKeyEveryCommandFailsAndNothingIsCreated) {
  // An empty tree lacks even the run key, unlike the fixture's registry.
  FakeRegistry registry{platform::RegistryTree{}};
  FakeAutostartEntries entries;
  const AutostartState state =
      autostart_state("app.kavrin.desktop", "Kavrin", "/opt/kavrin/kavrin");
  EXPECT_EQ(autostart_enable(registry, entries, state).error(), kNotFound);
  EXPECT_EQ(autostart_disable(registry, entries, state).error(), kNotFound);
  EXPECT_EQ(autostart_is_enabled(registry, state).error(), kNotFound);
  // Enable does not create a missing run key or approval key, and no command reaches the entry
  // store.
  EXPECT_FALSE(registry.has_key(kAutostartRunKey));
  EXPECT_FALSE(registry.has_key(kAutostartApprovedKey));
  EXPECT_TRUE(entries.calls().empty());
}

TEST_F(AutostartTest, AFailedApprovalWriteKeepsTheRunValue) {
  registry.add_key(kAutostartApprovedKey);
  // The run value is written before the approval, so failing the approval write returns the error
  // but leaves the run value in place.
  registry.fail(Op::set_value, kAutostartApprovedKey, platform::kErrorAccessDenied);
  EXPECT_EQ(autostart_enable(registry, entries, state).error(), "Access is denied. (os error 5)");
  EXPECT_TRUE(registry.value(kAutostartRunKey, "Kavrin"));
}

TEST_F(AutostartTest, ThePlatformsEntryIsWrittenAndRemovedWithTheRunValue) {
  using Call = FakeAutostartEntries::Call;
  // Launch arguments pass into the platform entry unchanged.
  state.launch_arguments = {"--hidden"};
  ASSERT_TRUE(autostart_enable(registry, entries, state).ok());
  EXPECT_EQ(entries.entry("app.kavrin.desktop"),
            (platform::AutostartEntry{
                "app.kavrin.desktop", "Kavrin", "/opt/kavrin/kavrin", {"--hidden"}}));
  ASSERT_TRUE(autostart_disable(registry, entries, state).ok());
  EXPECT_FALSE(entries.entry("app.kavrin.desktop"));
  // With no Run value to delete, disable fails before it reaches the entry.
  EXPECT_EQ(autostart_disable(registry, entries, state).error(), kNotFound);
  // The failed second disable adds no call, so the store saw exactly one write and one remove.
  EXPECT_EQ(entries.calls(),
            (std::vector<Call>{{FakeAutostartEntries::Op::write, "app.kavrin.desktop"},
                               {FakeAutostartEntries::Op::remove, "app.kavrin.desktop"}}));
}

TEST_F(AutostartTest, AFailedRunWriteWritesNoEntryAndAFailedEntryFailsTheCommand) {
  registry.add_key(kAutostartApprovedKey);
  // A failed run write stops enable before the entry store is touched.
  registry.fail(Op::set_value, kAutostartRunKey, platform::kErrorAccessDenied);
  EXPECT_EQ(autostart_enable(registry, entries, state).error(), "Access is denied. (os error 5)");
  EXPECT_TRUE(entries.calls().empty());

  registry.clear_failures();
  // With the run value written, a failed entry write fails enable, and the approval is not written
  // either, though its key exists.
  entries.fail(FakeAutostartEntries::Op::write, "No space left on device (os error 28)");
  EXPECT_EQ(autostart_enable(registry, entries, state).error(),
            "No space left on device (os error 28)");
  EXPECT_TRUE(registry.value(kAutostartRunKey, "Kavrin"));  // kept, as after a failed approval
  EXPECT_FALSE(registry.value(kAutostartApprovedKey, "Kavrin"));

  entries.fail(FakeAutostartEntries::Op::remove, "Permission denied (os error 13)");
  // Disable removes the run value before the entry, so a failed entry removal still leaves the run
  // value gone.
  EXPECT_EQ(autostart_disable(registry, entries, state).error(), "Permission denied (os error 13)");
  EXPECT_FALSE(registry.value(kAutostartRunKey, "Kavrin"));
}

// The text is the path, quoted when it holds a blank as in the third case, then a blank, then the
// arguments joined by blanks. With no arguments the trailing blank stays, as in "kavrin.exe ".
TEST(RunValueText, PathBlankArguments) {
  const struct {
    std::string path;
    std::vector<std::string> arguments;
    std::string text;
  } cases[] = {
      {"C:\\Apps\\Kavrin\\kavrin.exe", {}, "C:\\Apps\\Kavrin\\kavrin.exe "},
      {"/opt/kavrin/kavrin", {"--hidden", "-v"}, "/opt/kavrin/kavrin --hidden -v"},
      // Unquoted, Windows would first try to run "C:\Program.exe".
      {"C:\\Program Files\\Kavrin\\kavrin.exe", {}, "\"C:\\Program Files\\Kavrin\\kavrin.exe\" "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run_value_text(autostart_state("app.kavrin.desktop", "Kavrin", c.path, c.arguments)),
              c.text);
  }
}

}  // namespace
}  // namespace kavrin
