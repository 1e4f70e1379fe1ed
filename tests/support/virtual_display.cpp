/*
 * Starts a private X server with Xvfb and, if the options ask for them, a session bus, a window
 * manager and a notification daemon, all as child processes that the destructor ends in reverse
 * order. The display number and bus address come back through pipes that the children write to.
 * environment() gives the variables that point other programs at them, and spawn_process merges
 * those over the current environment.
 */
#include "support/virtual_display.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace kavrin::testing {
namespace {

// Reads one byte at a time, so nothing past the newline is consumed. Gives an empty string when
// the writer closes the pipe or fails before writing anything.
std::string read_line(int fd) {
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

// An entry in `extra` replaces the inherited entry with the same name, compared up to and
// including the '=': "DISPLAY=:5" drops an inherited "DISPLAY=:0". The extras go last.
std::vector<std::string> current_environment_with(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    bool replaced = false;
    for (const auto& x : extra) {
      auto eq = x.find('=');
      if (entry.compare(0, eq + 1, x, 0, eq + 1) == 0) replaced = true;
    }
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

}  // namespace

pid_t spawn_process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    int stdout_fd, int stderr_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdout_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
  if (stderr_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stderr_fd, 2);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  auto full_env = current_environment_with(env);
  std::vector<char*> envp;
  for (auto& e : full_env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawnp looks `args[0]` up on PATH, and the dup2 actions run in the child before it
  // starts.
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
  return pid;
}

// SIGTERM gets 50 polls of 20 ms, about one second, before SIGKILL and a blocking reap.
void end_process(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 50; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

VirtualDisplay::VirtualDisplay() : VirtualDisplay(Options{}) {}

VirtualDisplay::VirtualDisplay(Options options) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  auto screen = std::to_string(options.width) + "x" + std::to_string(options.height) + "x24";
  // With -displayfd, Xvfb picks a free display number and writes it to the descriptor it is given
  // by number.
  children_.push_back(spawn_process({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                     screen, "-nolisten", "tcp", "-noreset"}));
  // The parent closes its copy of the write end, so read_line sees end of file if Xvfb exits
  // without writing.
  close(fds[1]);
  std::string number = read_line(fds[0]);
  close(fds[0]);
  if (number.empty()) throw std::runtime_error("Xvfb did not start");
  display_ = ":" + number;

  if (options.session_bus) {
    int bus[2];
    if (pipe(bus) != 0) throw std::runtime_error("pipe");
    children_.push_back(spawn_process(
        {"dbus-daemon", "--session", "--nofork", "--print-address=" + std::to_string(bus[1])}));
    close(bus[1]);
    bus_address_ = read_line(bus[0]);
    close(bus[0]);
  }
  // Taken after display_ and bus_address_ are set, so the window manager and the daemon get both.
  auto env = environment();
  int devnull = open("/dev/null", O_WRONLY);
  if (options.window_manager)
    children_.push_back(spawn_process({"openbox"}, env, devnull, devnull));
  if (options.notification_daemon)
    children_.push_back(spawn_process({"dunst"}, env, devnull, devnull));
  close(devnull);
  // Give the window manager a moment to take the screen.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

VirtualDisplay::~VirtualDisplay() {
  // Reverse order ends the daemons before the bus and X server they were started against.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) end_process(*it);
}

std::vector<std::string> VirtualDisplay::environment() const {
  std::vector<std::string> env{"DISPLAY=" + display_};
  if (!bus_address_.empty()) env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus_address_);
  return env;
}

void VirtualDisplay::export_to_process() const {
  setenv("DISPLAY", display_.c_str(), 1);
  if (!bus_address_.empty()) setenv("DBUS_SESSION_BUS_ADDRESS", bus_address_.c_str(), 1);
}

bool VirtualDisplay::screenshot(const std::string& png_path) const {
  pid_t pid = spawn_process({"import", "-window", "root", png_path}, environment());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace kavrin::testing
