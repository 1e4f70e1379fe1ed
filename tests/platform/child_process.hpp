// Runs the test program itself again as a child process playing a role: a
// test file passes its role function to `run_as_child` from a static
// initializer, which in the child runs the role and exits before any test.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace kavrin::test {

inline constexpr const char* kChildRoleVariable = "KAVRIN_TEST_CHILD_ROLE";

// In a child started in one of `roles`, runs `role_main(role)` and exits with
// its code; false otherwise. The test files of one program each claim their
// own roles.
inline bool run_as_child(std::initializer_list<std::string_view> roles,
                         int (*role_main)(std::string_view role)) {
  const char* role = std::getenv(kChildRoleVariable);
  if (role == nullptr) return false;
  for (std::string_view mine : roles) {
    if (mine == role) std::_Exit(role_main(role));
  }
  return false;
}

struct ChildOptions {
  std::vector<std::pair<std::string, std::string>> environment;
  // Descriptors of ours that the child gets as 3, 4, ...
  std::vector<int> descriptors;
  std::string working_directory;  // empty: ours
  std::vector<std::string> extra_arguments;
};

// Starts this program as a child in `role`; -1 when it cannot be started.
inline pid_t start_child(std::string_view role, const ChildOptions& options = {}) {
  std::vector<std::string> environment{std::string(kChildRoleVariable) + "=" + std::string(role)};
  for (const auto& [name, value] : options.environment) environment.push_back(name + "=" + value);
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  std::string program = "/proc/self/exe";
  std::vector<std::string> arguments{"test-child"};
  for (const std::string& argument : options.extra_arguments) arguments.push_back(argument);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int target = 3;
  for (int fd : options.descriptors) posix_spawn_file_actions_adddup2(&actions, fd, target++);
  if (!options.working_directory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, options.working_directory.c_str());
  }
  pid_t pid = -1;
  int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

// The child's exit code; -1 when it did not exit normally.
inline int wait_child(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Pipe ends that children do not inherit unless passed as descriptors.
struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) == 0) read = fds[0], write = fds[1];
  }
  ~Pipe() {
    close_read();
    close_write();
  }
  void close_read() {
    if (read >= 0) ::close(read), read = -1;
  }
  void close_write() {
    if (write >= 0) ::close(write), write = -1;
  }
};

// Blocks until `fd` reaches its end (the writer closed it).
inline void wait_for_end(int fd) {
  char byte;
  while (true) {
    ssize_t n = ::read(fd, &byte, 1);
    if (n == 0 || (n < 0 && errno != EINTR)) return;
  }
}

}  // namespace kavrin::test
