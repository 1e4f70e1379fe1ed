// Starts of the end-to-end test program on a private desktop, each run in its
// own temporary folder (runtime, data and configuration folders) under its
// own identifier, so runs never meet. The test process becomes a subreaper,
// so a program that a restart started is adopted by it and can be waited for
// and ended by its pid. Whatever of the run is still there at the end is
// ended by pid.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/virtual_display.hpp"
#include "test_paths.hpp"

namespace kavrin::testing {

class ProgramRun {
 public:
  ProgramRun(const VirtualDisplay& desktop, std::string identifier, std::string service_url)
      : identifier_(std::move(identifier)) {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    std::string pattern = (std::filesystem::temp_directory_path() / "kavrin-e2e-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) folder_ = pattern;
    for (const char* name : {"runtime", "data", "config"}) {
      std::filesystem::create_directory(folder_ / name);
      ::chmod((folder_ / name).c_str(), 0700);
    }
    environment_ = desktop.environment();
    environment_.push_back("XDG_RUNTIME_DIR=" + (folder_ / "runtime").string());
    environment_.push_back("XDG_DATA_HOME=" + (folder_ / "data").string());
    environment_.push_back("XDG_CONFIG_HOME=" + (folder_ / "config").string());
    environment_.push_back("KAVRIN_TEST_SERVICE_URL=" + service_url);
    environment_.push_back("KAVRIN_TEST_IDENTIFIER=" + identifier_);
    // WebKit's sandbox refuses to run as root; only the test's environment says so.
    if (::geteuid() == 0) environment_.push_back("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1");
    environment_.push_back("NO_AT_BRIDGE=1");  // no accessibility bus for a test desktop
    program_ = std::filesystem::canonical(KAVRIN_TEST_PROGRAM).string();
  }

  ~ProgramRun() {
    for (pid_t pid : processes(false)) end(pid);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  const std::filesystem::path& folder() const { return folder_; }
  const std::string& program() const { return program_; }
  const std::string& identifier() const { return identifier_; }

  // Starts the program with `arguments` after its path; its output goes to a
  // log file in the run's folder.
  pid_t start(const std::vector<std::string>& arguments = {}) {
    std::vector<std::string> argv{program_};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto log = folder_ / ("log-" + std::to_string(++starts_) + ".txt");
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_t pid = spawn_process(argv, environment_, fd, fd);
    ::close(fd);
    return pid;
  }

  // The exit code once `pid` (a child, or one adopted) has ended; nothing
  // after `limit`. -1 when it ended by a signal.
  static std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid)
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < end);
    return std::nullopt;
  }

  // The live processes of this run: the program's own (`program_only`), or
  // every process that carries the run's identifier in its environment (the
  // web engine's helpers too).
  std::vector<pid_t> processes(bool program_only = true) const {
    std::vector<pid_t> found;
    const std::string marker = "KAVRIN_TEST_IDENTIFIER=" + identifier_;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      const pid_t pid = std::stoi(name);
      if (state_of(pid) == 'Z') {
        if (is_our_child(pid)) (void)::waitpid(pid, nullptr, WNOHANG);
        continue;
      }
      std::error_code error;
      auto exe = std::filesystem::read_symlink(entry.path() / "exe", error);
      if (program_only && (error || exe.string() != program_)) continue;
      std::string environment = read_file(entry.path() / "environ");
      std::string_view view(environment);
      bool ours = false;
      for (std::size_t at = 0; at < view.size() && !ours;) {
        std::size_t next = view.find('\0', at);
        if (next == std::string_view::npos) next = view.size();
        ours = view.substr(at, next - at) == marker;
        at = next + 1;
      }
      if (ours) found.push_back(pid);
    }
    return found;
  }

  // Waits until `test` holds, for at most `limit`.
  template <class Test>
  static bool eventually(Test test, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (test()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return test();
  }

  // The command line of `pid`, its program first.
  static std::vector<std::string> command_line(pid_t pid) {
    std::string text = read_file("/proc/" + std::to_string(pid) + "/cmdline");
    std::vector<std::string> arguments;
    for (std::size_t at = 0; at < text.size();) {
      std::size_t next = text.find('\0', at);
      if (next == std::string::npos) next = text.size();
      arguments.push_back(text.substr(at, next - at));
      at = next + 1;
    }
    return arguments;
  }

  // The processes that hold the single-instance lock of this run.
  std::vector<pid_t> lock_holders() const {
    struct stat info {};
    std::vector<pid_t> holders;
    if (::stat((folder_ / "runtime" / (identifier_ + "-sim")).c_str(), &info) != 0) return holders;
    // The kernel lists the locks a page at a time, so that a read while other
    // processes take and drop locks can list one lock twice or miss it: two
    // reads, and each holder once.
    for (int pass = 0; pass < 2; ++pass) {
      std::ifstream locks("/proc/locks");
      for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, file;
        fields >> number >> kind;
        if (kind == "->")
          fields >> kind;  // a waiter, which holds nothing
        else if (kind == "FLOCK" && fields >> mode >> access >> pid >> file &&
                 file.ends_with(":" + std::to_string(info.st_ino)))
          holders.push_back(std::stoi(pid));
      }
    }
    std::sort(holders.begin(), holders.end());
    holders.erase(std::unique(holders.begin(), holders.end()), holders.end());
    return holders;
  }

  // TERM, then KILL after a grace time; reaps it when it is ours.
  static void end(pid_t pid) {
    if (pid <= 0 || ::kill(pid, SIGTERM) != 0) return;
    const bool gone = eventually(
        [pid] {
          if (is_our_child(pid)) return ::waitpid(pid, nullptr, WNOHANG) == pid;
          return ::kill(pid, 0) != 0;
        },
        std::chrono::milliseconds(2000));
    if (!gone) {
      ::kill(pid, SIGKILL);
      if (is_our_child(pid)) ::waitpid(pid, nullptr, 0);
    }
  }

 private:
  static std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The state letter and parent of `pid` from /proc/<pid>/stat.
  static char state_of(pid_t pid) {
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
  }
  static bool is_our_child(pid_t pid) {
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    auto close = stat.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream rest(stat.substr(close + 2));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    return parent == ::getpid();
  }

  std::string identifier_;
  std::filesystem::path folder_;
  std::string program_;
  std::vector<std::string> environment_;
  int starts_ = 0;
};

// An identifier of its own for each test, so runs of different tests and
// processes never share single-instance objects.
inline std::string unique_identifier(const std::string& word) {
  return "app.kavrin.e2e." + word + "." + std::to_string(::getpid());
}

}  // namespace kavrin::testing
