/*
 * Tests the Linux single-instance platform. There, a file in a folder serves as the named mutex,
 * and a Unix socket named from class and title serves as the window that another process finds and
 * sends data to. The test binary also runs as child processes: child_main picks a role from its
 * argument and reports through its exit code, with the folder passed in KAVRIN_TEST_FOLDER and the
 * payload in a file. The parent runs the main loop with LoopRunner while children connect, so a
 * delivered message ends the loop and a hang ends at the time limit. Further tests cover lock
 * races, stale sockets, foreign users, stalled and oversized peers, and the runtime folder.
 */
#include "platform/linux/single_instance.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.hpp"
#include "platform/loop_runner.hpp"
#include "platform/scratch_folder.hpp"

namespace kavrin::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kClass = "app.test-sic";
constexpr std::string_view kTitle = "app.test-siw";
constexpr std::string_view kMutex = "app.test-sim";

// The payload a sending child sends, kept in a file of the test's folder.
fs::path payload_file(const fs::path& folder) { return folder / "payload"; }

std::vector<std::uint8_t> read_payload(const fs::path& folder) {
  std::ifstream in(payload_file(folder), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::unique_ptr<SingleInstancePlatform> platform_in(const fs::path& folder) {
  return make_linux_single_instance_platform({.folder = folder});
}

// Roles of the child processes; the exit code tells the parent what happened.
int child_main(std::string_view role) {
  // A child is a new process that shares only arguments and environment with the test, so the
  // folder comes from the environment.
  auto platform = platform_in(std::getenv("KAVRIN_TEST_FOLDER"));
  if (role == "send") {
    auto window = platform->find_window(kClass, kTitle);
    if (!window) return 3;
    // The window found must belong to the parent, which created it; code 5 means the window
    // reported a different owner pid.
    if (window->owner_process_id() != static_cast<std::uint32_t>(::getppid())) return 5;
    std::vector<std::uint8_t> payload = read_payload(std::getenv("KAVRIN_TEST_FOLDER"));
    // The parent checks 1542 as dw_data; code 4 means send_copy_data reported failure.
    return window->send_copy_data(1542, payload) ? 0 : 4;
  }
  if (role == "lock") {
    // 3: released all at once by the parent; 4: our answer; 5: when to end.
    test::wait_for_end(3);
    MutexCreation created = platform->create_mutex(kMutex);
    // 'H' is sent only when this child created the mutex fresh. The MutexCreation lives until the
    // return, so the holder keeps the mutex while the other child tries.
    char answer = created.mutex && !created.already_exists ? 'H' : 'N';
    if (::write(4, &answer, 1) != 1) return 2;
    test::wait_for_end(5);
    return 0;
  }
  return 100;
}

[[maybe_unused]] const bool kIsChild = test::run_as_child({"send", "lock"}, child_main);

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  // lstat reports a link as itself rather than its target, so a link in place of a file shows up
  // in the mode.
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

int connect_raw(const fs::path& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  // A five-second receive limit keeps await_close from blocking for good if the server neither
  // answers nor closes.
  timeval limit{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
  return fd;
}

// 0 when the other side closed the connection, 1 when it answered, -1 on timeout.
int await_close(int fd) {
  std::uint8_t byte;
  ssize_t n = ::recv(fd, &byte, 1, 0);
  ::close(fd);
  // recv gives 0 on an orderly close, more than 0 for data, and -1 when the SO_RCVTIMEO limit
  // expires.
  return n == 0 ? 0 : n > 0 ? 1 : -1;
}

struct Received {
  std::uintptr_t dw_data;
  std::vector<std::uint8_t> data;
};

class SingleInstanceLinuxTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty());
    folder_ = scratch_.path();
  }

  // A procedure that records what arrives and ends the loop.
  CopyDataProcedure recording(test::LoopRunner& runner, std::intptr_t answer = 1) {
    // finish only asks the loop to exit, so the procedure still returns its answer to the sender;
    // the sending child's exit code 0 depends on that answer.
    return [this, &runner, answer](std::uintptr_t dw_data, std::span<const std::uint8_t> data) {
      received_.push_back({dw_data, {data.begin(), data.end()}});
      runner.finish();
      return answer;
    };
  }

  test::ChildOptions child_options(const std::vector<std::uint8_t>& payload = {}) {
    // The payload file is rewritten at each child start. An empty payload gives an empty file,
    // which the lock children never read.
    std::ofstream(payload_file(folder_), std::ios::binary)
        .write(reinterpret_cast<const char*>(payload.data()), std::streamsize(payload.size()));
    return {.environment = {{"KAVRIN_TEST_FOLDER", folder_.string()}}};
  }

  test::ScratchFolder scratch_{"kavrin-si"};
  fs::path folder_;
  std::vector<Received> received_;
};

TEST_F(SingleInstanceLinuxTest, SecondProcessDeliversExactlyItsBytesAndWaitsForTheAnswer) {
  // Large enough to arrive in many reads; NULs and bytes that are not UTF-8 pass untouched.
  std::vector<std::uint8_t> payload(300 * 1024);
  // Since 7 is odd, i * 7 cut to a byte cycles through all 256 values, NUL included. Any dropped,
  // doubled or reordered chunk in the 300 KiB therefore changes the data.
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 7);
  auto platform = platform_in(folder_);
  test::LoopRunner runner;
  auto window = platform->create_window(kClass, kTitle, recording(runner));
  ASSERT_NE(window, nullptr);

  pid_t child = test::start_child("send", child_options(payload));
  ASSERT_GT(child, 0);
  // run returns true only when the procedure's finish ended the loop, not the 20-second limit.
  ASSERT_TRUE(runner.run());
  EXPECT_EQ(test::wait_child(child), 0);
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].dw_data, 1542u);
  EXPECT_EQ(received_[0].data, payload);
}

TEST_F(SingleInstanceLinuxTest, TwoStartsAtTheSameMomentGiveExactlyOneLockHolder) {
  // Fifty rounds, each with fresh pipes and children, give a race many chances to show two holders
  // or none.
  for (int round = 0; round < 50; ++round) {
    test::Pipe go, finish, answer_a, answer_b;
    // In order, each child gets go's read end as descriptor 3, its own answer pipe's write end as
    // 4 and finish's read end as 5, matching the lock role in child_main.
    pid_t a = test::start_child("lock", {.environment = child_options().environment,
                                         .descriptors = {go.read, answer_a.write, finish.read}});
    pid_t b = test::start_child("lock", {.environment = child_options().environment,
                                         .descriptors = {go.read, answer_b.write, finish.read}});
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    // The parent closes its copies of the answer write ends, so a child that dies without writing
    // makes read return 0 instead of blocking.
    answer_a.close_write();
    answer_b.close_write();
    go.close_write();  // both children take the lock now
    char from_a = 0, from_b = 0;
    ASSERT_EQ(::read(answer_a.read, &from_a, 1), 1);
    ASSERT_EQ(::read(answer_b.read, &from_b, 1), 1);
    // The children are let go only after both answers arrive, so the holder still has the mutex
    // while the other child tries.
    finish.close_write();
    EXPECT_EQ(test::wait_child(a), 0);
    EXPECT_EQ(test::wait_child(b), 0);
    // Each round needs exactly one 'H': two would mean both took the lock, none that each saw the
    // other's.
    EXPECT_EQ((from_a == 'H') + (from_b == 'H'), 1)
        << "round " << round << ": " << from_a << from_b;
  }
}

TEST_F(SingleInstanceLinuxTest, MutexIsHeldUntilDestroyedAndFilesArePrivate) {
  auto platform = platform_in(folder_);
  MutexCreation first = platform->create_mutex(kMutex);
  ASSERT_NE(first.mutex, nullptr);
  EXPECT_FALSE(first.already_exists);
  // While first is held, a second create_mutex in the same process reports already_exists. After
  // first is reset a new one does not, so the mutex is released when its object is destroyed.
  MutexCreation second = platform->create_mutex(kMutex);
  EXPECT_TRUE(second.already_exists);
  first.mutex.reset();
  MutexCreation third = platform->create_mutex(kMutex);
  EXPECT_FALSE(third.already_exists);

  auto window = platform->create_window(kClass, kTitle, [](auto, auto) { return 1; });
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(mode_of(folder_ / kMutex), 0600u);
  // Both the mutex file and the window's socket file must get mode 0600.
  EXPECT_EQ(mode_of(hand_over_socket_path(folder_, kClass, kTitle)), 0600u);
}

TEST_F(SingleInstanceLinuxTest, StaleSocketIsNoWindowAndAGoneWindowLeavesNoName) {
  auto platform = platform_in(folder_);
  fs::path path = hand_over_socket_path(folder_, kClass, kTitle);
  {
    // What a killed instance leaves behind: a socket file nobody listens on.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    // bind creates the socket file, and closing without listen leaves a file that nobody accepts
    // connections on.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
  }
  // find_window must treat the refused connection as no window.
  EXPECT_EQ(platform->find_window(kClass, kTitle), nullptr);
  // create_window must succeed even though the stale file already sits at its path.
  auto window = platform->create_window(kClass, kTitle, [](auto, auto) { return 1; });
  ASSERT_NE(window, nullptr);
  EXPECT_NE(platform->find_window(kClass, kTitle), nullptr);
  // Destroying the window removes its socket file; symlink_status checks the path itself, so a
  // leftover link would also count.
  window.reset();
  EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
  EXPECT_EQ(platform->find_window(kClass, kTitle), nullptr);
}

TEST_F(SingleInstanceLinuxTest, PeerOfAnotherUserIsRefused) {
  // Running as one user, the test plays the stranger by expecting someone else.
  auto platform =
      make_linux_single_instance_platform({.folder = folder_, .peer_user = ::geteuid() + 1});
  test::LoopRunner runner;
  auto window = platform->create_window(kClass, kTitle, recording(runner));
  ASSERT_NE(window, nullptr);
  pid_t child = test::start_child("send", child_options({'x', 0}));
  ASSERT_GT(child, 0);
  // -2 means no result yet. The waiter thread ends the loop once the child exits, because the
  // refused message never reaches the procedure that would end it.
  std::atomic<int> code{-2};
  std::thread waiter([&] {
    code = test::wait_child(child);
    runner.finish();
  });
  EXPECT_TRUE(runner.run());
  waiter.join();
  EXPECT_EQ(code, 4);  // connected, then dropped without an answer
  EXPECT_TRUE(received_.empty());
}

TEST_F(SingleInstanceLinuxTest, StalledAndOversizedPeersAreDroppedWhileOthersAreServed) {
  // A 1024-byte message limit and a 300 ms limit per peer let the test reach both bounds quickly.
  auto platform =
      make_linux_single_instance_platform({.folder = folder_,
                                           .max_message_bytes = 1024,
                                           .peer_time_limit = std::chrono::milliseconds(300)});
  test::LoopRunner runner;
  auto window = platform->create_window(kClass, kTitle, [&](std::uintptr_t dw, auto data) {
    received_.push_back({dw, {data.begin(), data.end()}});
    return std::intptr_t{1};
  });
  ASSERT_NE(window, nullptr);
  fs::path path = hand_over_socket_path(folder_, kClass, kTitle);

  int oversized_closed = -2, stalled_closed = -2;
  bool good_answered = false;
  std::thread peers([&] {
    int stalled = connect_raw(path);
    (void)::send(stalled, "\x06\x06\x00", 3, MSG_NOSIGNAL);
    int oversized = connect_raw(path);
    // A 16-byte header declaring one byte over max_message_bytes; the server must close the
    // connection without waiting for a body.
    std::uint8_t header[16] = {0x06, 0x06};
    header[8] = 0x01, header[9] = 0x04;  // 1025 bytes
    (void)::send(oversized, header, sizeof(header), MSG_NOSIGNAL);
    oversized_closed = await_close(oversized);
    // A message of exactly 1024 bytes is at the limit and must be served while the stalled peer is
    // still connected, so one slow peer does not hold up the others.
    std::vector<std::uint8_t> good(1024, 'g');
    auto target = platform->find_window(kClass, kTitle);
    good_answered = target && target->send_copy_data(7, good);
    // This is read after the good exchange, so the stalled connection's close must come from the
    // 300 ms limit, with await_close's five seconds as the outer bound.
    stalled_closed = await_close(stalled);
    runner.finish();
  });
  EXPECT_TRUE(runner.run());
  peers.join();
  // 0 means the server closed the connection; 1 would be an answer and -1 a timeout.
  EXPECT_EQ(oversized_closed, 0);
  EXPECT_TRUE(good_answered);
  EXPECT_EQ(stalled_closed, 0);
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].dw_data, 7u);
  EXPECT_EQ(received_[0].data.size(), 1024u);
}

TEST_F(SingleInstanceLinuxTest, RuntimeFolderIsPrivateToTheUser) {
  const uid_t me = ::geteuid();
  fs::path private_xdg = folder_ / "xdg";
  fs::create_directory(private_xdg);
  // Replacing the permissions with owner_all gives exactly 0700.
  fs::permissions(private_xdg, fs::perms::owner_all, fs::perm_options::replace);
  fs::path open_xdg = folder_ / "open";
  fs::create_directory(open_xdg);
  fs::permissions(open_xdg, fs::perms(0755), fs::perm_options::replace);

  // A private, absolute XDG folder is used as it is.
  auto from_xdg = private_runtime_folder(private_xdg.c_str(), folder_, me);
  ASSERT_TRUE(from_xdg.ok()) << from_xdg.error();
  EXPECT_EQ(*from_xdg, private_xdg);

  fs::path fallback = folder_ / ("kavrin-" + std::to_string(me));
  // A null, relative or group- and world-readable XDG value falls back to kavrin-<uid> under the
  // given base, created with mode 0700. Later loops reuse the folder that already exists.
  for (const char* xdg : {static_cast<const char*>(nullptr), "relative/run", open_xdg.c_str()}) {
    auto chosen = private_runtime_folder(xdg, folder_, me);
    ASSERT_TRUE(chosen.ok()) << chosen.error();
    EXPECT_EQ(*chosen, fallback);
    EXPECT_EQ(mode_of(fallback), 0700u);
  }

  // Someone else's folder, or a link in its place, is refused.
  EXPECT_FALSE(private_runtime_folder(nullptr, folder_, me + 1).ok());
  fs::remove(fallback);
  // A link in place of the fallback folder must be refused with error 13 naming the path, even
  // though it points at a private folder of the same user.
  fs::create_directory_symlink(private_xdg, fallback);
  auto linked = private_runtime_folder(nullptr, folder_, me);
  ASSERT_FALSE(linked.ok());
  EXPECT_NE(linked.error().find("(os error 13) at path " + fallback.string()), std::string::npos);
}

}  // namespace
}  // namespace kavrin::platform
