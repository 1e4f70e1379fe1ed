// Several real processes switching autostart on and off against one hive and
// one autostart folder at the same time: no change may be lost, the hive must
// never be unreadable and no half-written entry may stay behind.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "main/plugins/autostart/autostart.hpp"
#include "platform/linux/autostart_entries.hpp"
#include "platform/linux/registry_hive.hpp"

namespace kavrin {
namespace {

namespace fs = std::filesystem;
using platform::KeyAccess;
using platform::RegistryHive;
using platform::XdgAutostartEntries;

constexpr int kProcesses = 6;
constexpr int kRounds = 25;

AutostartState entry(int process) {
  return autostart_state("app.kavrin.test-" + std::to_string(process),
                         "Kavrin-" + std::to_string(process), "/opt/kavrin/kavrin");
}

// One process's work: each round enables, checks, disables, checks; the last
// round leaves even-numbered entries on. Returns the exit status.
int churn(const fs::path& folder, const fs::path& autostart, int process) {
  RegistryHive hive(folder);
  XdgAutostartEntries entries(autostart);
  const AutostartState state = entry(process);
  for (int round = 0; round < kRounds; ++round) {
    if (!autostart_enable(hive, entries, state).ok()) return 10;
    auto on = autostart_is_enabled(hive, state);
    if (!on.ok() || !*on) return 11;  // another process's write dropped ours
    if (round == kRounds - 1 && process % 2 == 0) break;
    if (!autostart_disable(hive, entries, state).ok()) return 12;
    auto off = autostart_is_enabled(hive, state);
    if (!off.ok() || *off) return 13;
  }
  return 0;
}

TEST(AutostartProcesses, ConcurrentEnableAndDisableLoseNothing) {
  std::string pattern = (fs::temp_directory_path() / "kavrin-hive-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path folder = fs::path(pattern) / "kavrin-registry";
  const fs::path autostart = fs::path(pattern) / "autostart";
  RegistryHive hive(folder);
  ASSERT_TRUE(hive.create_key(kAutostartApprovedKey).ok());

  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) ::_exit(churn(folder, autostart, i));
    children.push_back(pid);
  }

  // Meanwhile the file must always read as a whole hive.
  int reads = 0;
  for (std::size_t finished = 0; finished < children.size();) {
    auto key = hive.open_key(kAutostartRunKey, KeyAccess::read);
    ASSERT_TRUE(key.ok()) << key.error();
    ++reads;
    finished = 0;
    for (pid_t pid : children) {
      siginfo_t info{};
      ASSERT_EQ(::waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT), 0);
      if (info.si_pid != 0) ++finished;  // exited, left to reap below
    }
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "process status " << status;
  }
  EXPECT_GT(reads, 1);

  for (int i = 0; i < kProcesses; ++i) {
    auto on = autostart_is_enabled(hive, entry(i));
    ASSERT_TRUE(on.ok()) << on.error();
    EXPECT_EQ(*on, i % 2 == 0) << "entry " << i;
    auto approval =
        (*hive.open_key(kAutostartApprovedKey, KeyAccess::read))->query_value(entry(i).entry_name);
    ASSERT_TRUE(approval.ok()) << approval.error();
    EXPECT_EQ(approval->data.size(), 12u);
  }
  std::set<std::string> files;
  for (const auto& file : fs::directory_iterator(autostart)) files.insert(file.path().filename());
  EXPECT_EQ(files, (std::set<std::string>{"app.kavrin.test-0.desktop", "app.kavrin.test-2.desktop",
                                          "app.kavrin.test-4.desktop"}));
  fs::remove_all(pattern);
}

}  // namespace
}  // namespace kavrin
