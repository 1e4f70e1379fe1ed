#include "platform/process.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>

#include "base/utf8.hpp"
#include "platform/linux/errno_text.hpp"

extern char** environ;

namespace kavrin::platform {
namespace {

// Runs `program` detached: its own session, default signal handling and an
// empty signal mask (GLib and worker threads may block some), and a thread of
// ours that reaps it so that no zombie is left behind.
Result<void> spawn_detached(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawnattr_t attributes;
  if (int error = posix_spawnattr_init(&attributes); error != 0) return fail(errno_text(error));
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  // With a '/' the program is a path; a bare name is looked up on PATH.
  bool is_path = program.find('/') != std::string::npos;
  int error = is_path
                  ? posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv.data(), environ)
                  : posix_spawnp(&pid, program.c_str(), nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) return fail(errno_text(error));
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

class LinuxProcessLauncher final : public ProcessLauncher {
 public:
  Result<void> start_process(const std::string& program,
                             const std::vector<std::string>& arguments) override {
    return spawn_detached(program, arguments);
  }

  Result<void> shell_open(const std::string& file, const std::string& parameters) override {
    if (file.empty()) return fail(errno_text(ENOENT));
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
      // A bare name that is no file here may be a program on PATH, as the shell finds it.
      if (errno == ENOENT && file.find('/') == std::string::npos) {
        return spawn_detached(file, split_command_line(parameters));
      }
      return fail(errno_text(errno));
    }
    std::string path = file.find('/') == std::string::npos ? "./" + file : file;
    if (S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0) {
      return spawn_detached(path, split_command_line(parameters));
    }
    return spawn_detached("xdg-open", {path});
  }
};

}  // namespace

Result<std::string> executable_path() {
  static const Result<std::string> path = []() -> Result<std::string> {
    std::string buffer(256, '\0');
    while (true) {
      ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
      if (n < 0) return fail(errno_text(errno));
      if (static_cast<std::size_t>(n) < buffer.size()) {
        buffer.resize(static_cast<std::size_t>(n));
        return buffer;
      }
      buffer.resize(buffer.size() * 2);
    }
  }();
  return path;
}

std::string current_directory() {
  std::error_code error;
  std::string directory = std::filesystem::current_path(error).native();
  if (error || !is_valid_utf8(directory)) return {};
  return directory;
}

void limit_library_search() {}

void exit_process(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

std::unique_ptr<ProcessLauncher> make_process_launcher() {
  return std::make_unique<LinuxProcessLauncher>();
}

}  // namespace kavrin::platform
