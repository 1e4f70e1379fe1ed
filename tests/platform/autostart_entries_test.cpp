// The XDG autostart entry: its text as the desktop-entry rules want it, read
// back and started by GLib as a desktop session does at logon, written
// privately and atomically in the configuration folder, and removed again.
#include "platform/linux/autostart_entries.hpp"

#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "platform/scoped_variable.hpp"
#include "platform/scratch_folder.hpp"

namespace kavrin::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A folder name with blanks, quotes, a '$', a backslash and a '%'.
constexpr const char* kAwkwardFolder = "My \"Kavrin\" $HOME\\app 100%";

class XdgAutostartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty());
    root_ = scratch_.path();
  }

  static std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  static std::set<std::string> files_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& file : fs::directory_iterator(folder)) names.insert(file.path().filename());
    return names;
  }

  static mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
  }

  test::ScratchFolder scratch_{"kavrin-xdg"};
  fs::path root_;
};

TEST(DesktopExec, QuotesWhatIsReservedAndEscapesTwice) {
  const struct {
    std::string program;
    std::vector<std::string> arguments;
    std::string exec;
  } cases[] = {
      {"/opt/kavrin/kavrin", {}, "/opt/kavrin/kavrin"},
      {"/opt/kavrin/kavrin", {"--hidden", "-v"}, "/opt/kavrin/kavrin --hidden -v"},
      // Inside the quotes '"' '$' '\' gain a backslash; the string rule then
      // doubles every backslash; '%' is doubled wherever it stands.
      {std::string("/opt/") + kAwkwardFolder + "/kavrin",
       {},
       R"("/opt/My \\"Kavrin\\" \\$HOME\\\\app 100%%/kavrin")"},
      {"/k",
       {"50%", "", "it's", "a`b", "C:\\x", "~", "a=b"},
       R"(/k 50%% "" "it's" "a\\`b" "C:\\\\x" "~" a=b)"},
      // Line breaks and tabs are quoted, then written as the string escapes.
      {"/k", {"two\nlines", "tab\there"}, R"(/k "two\nlines" "tab\there")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(desktop_exec_value(c.program, c.arguments), c.exec) << c.program;
  }
}

TEST(DesktopEntryText, NamesTheApplicationAndItsCommand) {
  const AutostartEntry entry{"app.kavrin.desktop", " Kavrin\\", "/opt/kavrin/kavrin", {"a b"}};
  EXPECT_EQ(desktop_entry_text(entry),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=\\sKavrin\\\\\n"
            "Exec=/opt/kavrin/kavrin \"a b\"\n");
}

// What a desktop session does at logon: GLib reads the entry and starts its
// command. The program is a script that records the arguments it was given.
// GLib looks for the program before it turns "%%" back into "%", so a '%'
// stands only in the arguments here.
TEST_F(XdgAutostartTest, TheSessionStartsTheProgramWithItsArguments) {
  const fs::path folder = root_ / "My \"Kavrin\" $HOME\\app";
  fs::create_directory(folder);
  const fs::path program = folder / "kavrin";
  const fs::path record = root_ / "arguments";
  {
    std::ofstream script(program);
    script << "#!/bin/sh\n"
           << "for a in \"$0\" \"$@\"; do printf '%s\\0' \"$a\"; done > '" << record.string()
           << ".new' && mv '" << record.string() << ".new' '" << record.string() << "'\n";
  }
  fs::permissions(program, fs::perms::owner_all);
  const std::vector<std::string> arguments = {
      "--flag", "two words", "it's", "", "50%", "a`b", "$HOME", "back\\slash", "a\"quote", "x\ny"};
  XdgAutostartEntries entries(root_ / "autostart");
  ASSERT_TRUE(entries.write_entry({"app.kavrin.test", "Kavrin", program.string(), arguments}));

  // No session bus: GLib's note that an application was started goes nowhere.
  ScopedVariable bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
  GDesktopAppInfo* info =
      g_desktop_app_info_new_from_filename(entries.entry_path("app.kavrin.test").c_str());
  ASSERT_NE(info, nullptr) << read(entries.entry_path("app.kavrin.test"));
  EXPECT_STREQ(g_app_info_get_name(G_APP_INFO(info)), "Kavrin");
  GError* error = nullptr;
  const bool launched = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error);
  g_object_unref(info);
  ASSERT_TRUE(launched) << (error ? error->message : "");

  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!fs::exists(record) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(fs::exists(record)) << "the program did not start";
  std::vector<std::string> received;
  std::istringstream text(read(record));
  for (std::string argument; std::getline(text, argument, '\0');) received.push_back(argument);
  std::vector<std::string> expected{program.string()};
  expected.insert(expected.end(), arguments.begin(), arguments.end());
  EXPECT_EQ(received, expected);
}

TEST_F(XdgAutostartTest, TheEntryIsPrivateInTheConfigurationFolderUntilRemoved) {
  ScopedVariable config("XDG_CONFIG_HOME", (root_ / "config").c_str());
  const auto entries = make_autostart_entries();
  const fs::path folder = root_ / "config" / "autostart";
  const fs::path file = folder / "app.kavrin.desktop.desktop";

  ASSERT_TRUE(entries->write_entry({"app.kavrin.desktop", "Kavrin", "/opt/kavrin/kavrin", {}}));
  EXPECT_EQ(read(file),
            "[Desktop Entry]\nType=Application\nName=Kavrin\nExec=/opt/kavrin/kavrin\n");
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(mode_of(folder), 0700u);  // made by the write
  EXPECT_EQ(mode_of(root_ / "config"), 0700u);

  // A second write replaces the first and stays private.
  ASSERT_TRUE(entries->write_entry({"app.kavrin.desktop", "Kavrin", "/opt/other/kavrin", {}}));
  EXPECT_NE(read(file).find("Exec=/opt/other/kavrin\n"), std::string::npos);
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(files_in(folder), std::set<std::string>{"app.kavrin.desktop.desktop"});

  ASSERT_TRUE(entries->remove_entry("app.kavrin.desktop"));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(entries->remove_entry("app.kavrin.desktop"));  // none there: no error
}

TEST_F(XdgAutostartTest, AFailedWriteLeavesTheEarlierEntryWholeAndNoOtherFile) {
  XdgAutostartEntries entries(root_);
  const AutostartEntry first{"app.kavrin.test", "Kavrin", "/opt/kavrin/kavrin", {}};
  ASSERT_TRUE(entries.write_entry(first));
  const std::string before = read(entries.entry_path("app.kavrin.test"));

  // Files may grow to 100 bytes only: the write breaks off in the middle.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  small.rlim_cur = 100;
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto failed = entries.write_entry(
      {"app.kavrin.test", "Kavrin", "/opt/kavrin/kavrin", {std::string(200, 'x')}});
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "File too large (os error 27)");
  EXPECT_EQ(read(entries.entry_path("app.kavrin.test")), before);
  EXPECT_EQ(files_in(root_), std::set<std::string>{"app.kavrin.test.desktop"});

  // The rename fails: something that is no file stands in the entry's place.
  fs::create_directories(entries.entry_path("app.kavrin.other") / "inside");
  auto blocked = entries.write_entry({"app.kavrin.other", "Kavrin", "/opt/kavrin/kavrin", {}});
  ASSERT_FALSE(blocked);
  EXPECT_EQ(files_in(root_),
            (std::set<std::string>{"app.kavrin.test.desktop", "app.kavrin.other.desktop"}));
}

}  // namespace
}  // namespace kavrin::platform
