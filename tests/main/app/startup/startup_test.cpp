// The start-up's failure paths and the restart, seen from outside: the probe
// program runs the real start-up with one piece changed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "test_paths.hpp"

namespace {

// The exit code is -1 when the folder or the pipe could not be made, since run_probe then returns
// a default Outcome.
struct Outcome {
  int exit_code = -1;
  std::string error_stream;
};

// Forks a child that execs the probe with stderr on a pipe. The parent reads the pipe to its end
// before waiting, so a child filling the pipe never blocks against a parent stuck in waitpid.
Outcome run_probe(const std::vector<std::string>& arguments) {
  // Each probe gets folders of its own, so that probes running side by side
  // never meet in the single-instance lock or touch the user's files.
  char folder[] = "/tmp/kavrin-startup-probe-XXXXXX";
  if (!mkdtemp(folder)) return {};
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return {};
  pid_t child = fork();
  if (child == 0) {
    // Runtime, config and data homes all point at the fresh folder.
    setenv("XDG_RUNTIME_DIR", folder, 1);
    setenv("XDG_CONFIG_HOME", folder, 1);
    setenv("XDG_DATA_HOME", folder, 1);
    // After dup2 both original ends are closed in the child, so only the stderr descriptor keeps
    // the write side open.
    dup2(pipe_ends[1], STDERR_FILENO);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    alarm(30);  // a probe that hangs ends here, and the test fails on its code
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(KAVRIN_STARTUP_PROBE));
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails; 127 is the usual code for a command that could not be run.
    _exit(127);
  }
  // The parent must drop its write end, or read would never see end of file.
  close(pipe_ends[1]);
  Outcome outcome;
  char buffer[4096];
  // Until every writer has gone, a relaunched program included.
  for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
    outcome.error_stream.append(buffer, n);
  close(pipe_ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal reports 128 plus the signal's number, so the alarm above shows as
  // 142.
  outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::error_code ignored;
  // Errors are ignored so that a folder that cannot be removed does not fail the test.
  std::filesystem::remove_all(folder, ignored);
  return outcome;
}

std::vector<std::string> read_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

// One probe mode and the text its stderr must begin with.
struct FailureCase {
  const char* mode;
  const char* message;  // the start of the stderr line that says what went wrong
};

TEST(StartUp, FatalFailuresWriteTheirMessageAndEndWithCode101) {
  const FailureCase cases[] = {
      {"reserved-name", "valid plugin: reserved plug-in name \"core\"\n"},
      {"thread-refused", "unable to create thread with 8MiB stack: "},
      {"insecure-endpoint", "не удалось запустить Kavrin: plugin \"updater\" failed to set up: "},
      {"window-fails", "Failed to setup app: no display for window \"main\"\n"},
  };
  for (const FailureCase& c : cases) {
    Outcome outcome = run_probe({c.mode});
    EXPECT_EQ(outcome.exit_code, 101) << c.mode;
    // rfind with position 0 only looks at the start, so it returns 0 exactly when the stream
    // begins with the message.
    EXPECT_EQ(outcome.error_stream.rfind(c.message, 0), 0u)
        << c.mode << ": " << outcome.error_stream;
  }
  // These checks look past the prefix, which stops before the reason and the system error number.
  EXPECT_NE(run_probe({"insecure-endpoint"})
                .error_stream.find(
                    "The configured updater endpoint must use a secure protocol like `https`."),
            std::string::npos);
  EXPECT_NE(run_probe({"thread-refused"}).error_stream.find("(os error "), std::string::npos);
}

TEST(StartUp, AFailedContextWritesItsOwnReportAndNotTheBuildMessage) {
  Outcome outcome = run_probe({"context-throws"});
  EXPECT_EQ(outcome.exit_code, 101);
  // The whole stream is compared, so anything written after the context's own report fails the
  // test.
  EXPECT_EQ(outcome.error_stream,
            "thread 'kavrin-generated-context-builder' failed: the service address does not parse\n"
            "the generated context failed during creation\n");
}

TEST(StartUp, ExitEndsWithTheRequestedCodeAfterTheExitHooks) {
  Outcome outcome = run_probe({"exit-code"});
  EXPECT_EQ(outcome.exit_code, 3);
  // The hook sees the requested code 3 before the process ends with it.
  EXPECT_EQ(outcome.error_stream, "exit hook 3\n");
}

class Restart : public ::testing::Test {
 protected:
  void SetUp() override {
    // The record's name holds the process id and the test's name, so runs and tests side by side
    // write separate files.
    record = (std::filesystem::temp_directory_path() /
              ("kavrin-restart-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                 .string();
    // A leftover record from an earlier run would add lines, so it is removed first.
    std::filesystem::remove(record);
  }
  void TearDown() override { std::filesystem::remove(record); }

  // The relaunched program writes after the first has ended.
  std::vector<std::string> wait_for_lines(std::size_t count) {
    // Polls every 20 ms for up to 10 seconds until the record holds count lines. After the
    // deadline it returns whatever is there.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (read_lines(record).size() < count && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // If another start happened, its lines land in this pause and make the comparison fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // room for an extra start
    return read_lines(record);
  }

  std::string record;
};

TEST_F(Restart, TwoRequestsRelaunchOnceWithTheSameArgumentsAndEndWithZero) {
  // The empty last argument shows in the record only as the trailing space after "--flag".
  Outcome outcome = run_probe({"restart", record, "a b", "--flag", ""});
  EXPECT_EQ(outcome.exit_code, 0);
  std::string start = "start restart " + record + " a b --flag ";
  // Exactly four lines means one relaunch for two requests. The first run's hook sees 2147483647,
  // the largest 32-bit int, and the relaunched run's hook sees 5.
  EXPECT_EQ(wait_for_lines(4),
            (std::vector<std::string>{start, "exit hook 2147483647", start, "exit hook 5"}));
}

TEST_F(Restart, ARestartTheLoopCannotTakeRelaunchesAtOnce) {
  Outcome outcome = run_probe({"late-restart", record, "x"});
  EXPECT_EQ(outcome.exit_code, 0);
  std::string start = "start late-restart " + record + " x";
  // Both runs end with hook code 5, and a single relaunch follows.
  EXPECT_EQ(wait_for_lines(4),
            (std::vector<std::string>{start, "exit hook 5", start, "exit hook 5"}));
}

}  // namespace
