/*
 * Tests the process helpers. split_command_line is checked against Windows command-line quoting,
 * executable_path against /proc/self/exe, and current_directory against UTF-8 and non-UTF-8 folder
 * names. The ProcessLauncher tests run small shell scripts that write their arguments, one per
 * line, into a file, so each test can compare exactly what the child received. Each test gets its
 * own scratch folder. The launcher must also leave no unreaped child behind and report failures
 * with the system's error text.
 */
#include "platform/process.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/scratch_folder.hpp"

namespace kavrin::platform {
namespace {

namespace fs = std::filesystem;
using Arguments = std::vector<std::string>;

TEST(SplitCommandLine, FollowsTheWindowsRules) {
  struct Case {
    std::string_view text;
    Arguments expected;
  };
  // Backslashes are literal unless a quote follows them. Before a quote, 2n backslashes give n and
  // the quote toggles quoting, while 2n+1 give n and a literal quote. So a\\\"b gives a\"b, and
  // a\\\\"b c" gives a\\b c as one argument. Inside quotes a doubled quote gives one literal
  // quote, and an unclosed quote runs to the end.
  const Case cases[] = {
      {"", {}},
      {"  \t ", {}},
      {"/P /UPDATE /R /ARGS", {"/P", "/UPDATE", "/R", "/ARGS"}},
      {R"("abc" d e)", {"abc", "d", "e"}},
      {R"(a\\\b d"e f"g h)", {R"(a\\\b)", "de fg", "h"}},
      {R"(a\\\"b c d)", {R"(a\"b)", "c", "d"}},
      {R"(a\\\\"b c" d e)", {R"(a\\b c)", "d", "e"}},
      {R"("" x)", {"", "x"}},
      {R"("say ""hi""")", {R"(say "hi")"}},
      {R"("C:\Program Files\app\\" next)", {R"(C:\Program Files\app\)", "next"}},
      {R"("unclosed tail)", {"unclosed tail"}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_command_line(c.text), c.expected) << c.text;
}

TEST(ExecutablePath, IsThisProgramAndStaysPut) {
  auto path = executable_path();
  ASSERT_TRUE(path.ok()) << path.error();
  // canonical resolves the link, so both sides are absolute paths without links. The second call
  // must return the same text.
  EXPECT_EQ(fs::path(*path), fs::canonical("/proc/self/exe"));
  EXPECT_EQ(*executable_path(), *path);
}

class ProcessLauncherTest : public testing::Test {
 protected:
  void SetUp() override {
    // An empty path means the scratch folder could not be made. The fatal assertion stops the test
    // before any file is written with an empty folder path.
    ASSERT_FALSE(scratch_.path().empty());
    folder_ = scratch_.path();
  }

  // A script that writes its arguments, one a line, to `out`.
  fs::path script(const std::string& name, const fs::path& out, bool executable = true) {
    fs::path path = folder_ / name;
    // The script writes out.tmp and then renames it, so out appears only once it is complete.
    // lines_of polls for out and would otherwise read a half-written file.
    std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << out.string() << ".tmp'\nmv '"
                        << out.string() << ".tmp' '" << out.string() << "'\n";
    // With executable set to false the file gets mode 0600, and the desktop-handler test relies on
    // this so that shell_open sees a document rather than a program.
    fs::permissions(path, executable ? fs::perms(0700) : fs::perms(0600),
                    fs::perm_options::replace);
    return path;
  }

  // The lines the script wrote, waiting for it a while.
  static Arguments lines_of(const fs::path& out) {
    // Polls up to 500 times at 10 ms, about five seconds. If out never appears, the stream fails
    // and the result is empty, which then fails the comparison.
    for (int i = 0; i < 500 && !fs::exists(out); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(out);
    Arguments lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // Children of this process that have ended but were not reaped.
  static int zombie_children() {
    int zombies = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream in(entry.path() / "stat");
      std::string stat((std::istreambuf_iterator<char>(in)), {});
      // State and parent pid are read after the last ')' because the command name in parentheses
      // may itself hold spaces or parentheses. For "123 (a) b) Z 456 …", scanning from the last
      // ')' reads state 'Z' and parent 456.
      auto close = stat.rfind(')');
      if (close == std::string::npos) continue;
      char state = 0;
      int parent = 0;
      if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 &&
          parent == ::getpid() && state == 'Z') {
        ++zombies;
      }
    }
    return zombies;
  }

  test::ScratchFolder scratch_{"kavrin-process"};
  fs::path folder_;
  std::unique_ptr<ProcessLauncher> launcher_ = make_process_launcher();
};

TEST_F(ProcessLauncherTest, StartsWithExactlyTheArgumentsAndLeavesNoZombie) {
  fs::path out = folder_ / "out";
  const Arguments arguments{"plain", "with blank", "", "quote\"and|bar", "/R"};
  ASSERT_TRUE(launcher_->start_process(script("args", out).string(), arguments).ok());
  EXPECT_EQ(lines_of(out), arguments);
  int zombies = 1;
  // Reaping may come a little after the script exits, so the count is re-read every 10 ms for up
  // to about two seconds before asserting that none are left.
  for (int i = 0; i < 200 && (zombies = zombie_children()) > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(zombies, 0);
}

TEST_F(ProcessLauncherTest, StartFailureCarriesTheSystemText) {
  auto started = launcher_->start_process((folder_ / "missing").string(), {});
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), "No such file or directory (os error 2)");
}

TEST_F(ProcessLauncherTest, ShellOpenRunsAProgramWithItsParametersSplit) {
  fs::path out = folder_ / "out";
  ASSERT_TRUE(
      launcher_->shell_open(script("installer", out).string(), R"(/P /UPDATE /R /ARGS "a b" c\"d)")
          .ok());
  // The parameter text is split by the rules tested above: "a b" stays one argument and c\"d
  // becomes c"d.
  EXPECT_EQ(lines_of(out), (Arguments{"/P", "/UPDATE", "/R", "/ARGS", "a b", "c\"d"}));
}

TEST_F(ProcessLauncherTest, ShellOpenHandsOtherFilesToTheDesktopHandler) {
  fs::path bin = folder_ / "bin";
  fs::create_directory(bin);
  fs::path out = folder_ / "out";
  // A fake xdg-open in a folder placed first on PATH records what it is given. PATH is restored
  // right after the call, before any assertion can end the test early.
  script("bin/xdg-open", out);
  fs::path document = script("report.txt", folder_ / "never", false);
  std::string saved_path = std::getenv("PATH");
  ::setenv("PATH", (bin.string() + ":" + saved_path).c_str(), 1);
  auto opened = launcher_->shell_open(document.string(), "/ignored");
  ::setenv("PATH", saved_path.c_str(), 1);
  ASSERT_TRUE(opened.ok()) << opened.error();
  // The parameters are dropped for a document: only the document's path reaches the handler.
  EXPECT_EQ(lines_of(out), Arguments{document.string()});
}

TEST_F(ProcessLauncherTest, ShellOpenOfAMissingFileFails) {
  for (const std::string& file :
       {(folder_ / "missing.msi").string(), std::string("no-such-program.exe"), std::string()}) {
    auto opened = launcher_->shell_open(file, "/i x");
    ASSERT_FALSE(opened.ok()) << file;
    EXPECT_EQ(opened.error(), "No such file or directory (os error 2)") << file;
  }
}

TEST_F(ProcessLauncherTest, CurrentDirectoryIsEmptyWhenNotUtf8) {
  fs::path saved = fs::current_path();
  // One name is valid UTF-8 and the other holds a 0xFF byte, which UTF-8 never contains.
  // current_directory gives the path for the first and an empty string for the second.
  fs::path readable = folder_ / "d\xC3\xA9j\xC3\xA0";
  fs::path garbled = folder_ / "bad\xFF";
  fs::create_directory(readable);
  fs::create_directory(garbled);
  fs::current_path(readable);
  EXPECT_EQ(current_directory(), readable.string());
  fs::current_path(garbled);
  EXPECT_EQ(current_directory(), "");
  // The working directory is put back so that later tests do not run inside the scratch folder,
  // which is removed when the fixture goes.
  fs::current_path(saved);
}

}  // namespace
}  // namespace kavrin::platform
