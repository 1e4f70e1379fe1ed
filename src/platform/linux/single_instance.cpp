/*
 * Provides the single-instance objects through files in one private folder. create_mutex takes a
 * non-blocking flock on a file named after the mutex. create_window binds a listening Unix socket
 * at the hand-over path, and find_window connects to that socket. A sender's SocketPeerWindow
 * writes one frame and blocks until the 8-byte answer comes back, while the receiver's
 * SocketHandOverWindow accepts peers on the GLib default main context, reads each frame without
 * blocking, calls the procedure once per complete frame, answers and closes. Both ends check the
 * other's uid through SO_PEERCRED, and the folder is resolved once, in the constructor.
 */
#include "platform/linux/single_instance.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace kavrin::platform {
namespace {

namespace fs = std::filesystem;

// Connections served at once; more wait in the listen queue or are refused.
constexpr std::size_t kMaxPeers = 16;

// Writes little-endian whatever the host's byte order: byte i holds bits 8i to 8i+7, so 0x0102
// becomes 02 01 00 00 00 00 00 00.
void put_u64(std::uint8_t* out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Inverse of put_u64: rebuilds the value from eight little-endian bytes.
std::uint64_t get_u64(const std::uint8_t* in) {
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value |= std::uint64_t(in[i]) << (8 * i);
  return value;
}

// The path must fit sun_path with its terminating NUL; a longer one is refused rather than cut,
// since a truncated name would bind or reach a different socket.
bool socket_address(const fs::path& path, sockaddr_un& address) {
  const std::string& text = path.native();
  if (text.size() >= sizeof(address.sun_path)) return false;
  std::memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return true;
}

// The peer's credentials, read by the kernel at connect (or listen) time.
bool peer_credentials(int fd, ucred& credentials) {
  // Only an answer of the full ucred size counts as credentials.
  socklen_t size = sizeof(credentials);
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
         size == sizeof(credentials);
}

// Keeps the lock file open for the mutex's lifetime; owned_ tells whether this process took the
// flock, and only then does the destructor unlock before closing.
class FlockMutex final : public NamedMutex {
 public:
  FlockMutex(int fd, bool owned) : fd_(fd), owned_(owned) {}
  ~FlockMutex() override {
    if (owned_) ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }

 private:
  int fd_;
  bool owned_;
};

// The sender's end of a connection to another instance's hand-over window; it owns the socket and
// reports the pid read from the peer's credentials.
class SocketPeerWindow final : public ForeignWindow {
 public:
  SocketPeerWindow(int fd, pid_t pid) : fd_(fd), pid_(pid) {}
  ~SocketPeerWindow() override { ::close(fd_); }

  std::uint32_t owner_process_id() override { return static_cast<std::uint32_t>(pid_); }

  // Sends the 16-byte header (dw_data, then the byte count) and the data, then waits for the whole
  // 8-byte answer; only its arrival decides the result, and a failed send or an early close gives
  // false.
  bool send_copy_data(std::uintptr_t dw_data, std::span<const std::uint8_t> data) override {
    std::uint8_t header[kCopyDataHeaderBytes];
    put_u64(header, dw_data);
    put_u64(header + 8, data.size());
    if (!send_all(header) || !send_all(data)) return false;
    // Like SendMessageW, wait for as long as the owner's procedure runs.
    std::uint8_t answer[kCopyDataAnswerBytes];
    std::size_t got = 0;
    // recv may return fewer bytes than asked, so this loops; EINTR retries, while 0 (peer closed)
    // or an error gives false.
    while (got < sizeof(answer)) {
      ssize_t n = ::recv(fd_, answer + got, sizeof(answer) - got, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      got += static_cast<std::size_t>(n);
    }
    return true;
  }

 private:
  // MSG_NOSIGNAL turns a send to a closed peer into an error instead of SIGPIPE; partial sends
  // shrink the span until it is empty.
  bool send_all(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
  }

  int fd_;
  pid_t pid_;
};

// The hand-over window: a listening socket whose connections are read without
// blocking on the default main context, one message each.
class SocketHandOverWindow final : public HandOverWindow {
 public:
  // Keeps the bound socket's device and inode so the destructor can tell whether the name still
  // points at this socket; the procedure is shared so deliver can keep it alive if the window is
  // destroyed during the call.
  SocketHandOverWindow(int listen_fd, fs::path path, const struct stat& bound,
                       CopyDataProcedure procedure, const LinuxSingleInstanceOptions& options,
                       uid_t peer_user)
      : listen_fd_(listen_fd),
        path_(std::move(path)),
        device_(bound.st_dev),
        inode_(bound.st_ino),
        procedure_(std::make_shared<CopyDataProcedure>(std::move(procedure))),
        max_bytes_(options.max_message_bytes),
        time_limit_ms_(static_cast<guint>(options.peer_time_limit.count())),
        peer_user_(peer_user) {
    listen_source_ = g_unix_fd_add(listen_fd_, G_IO_IN, &SocketHandOverWindow::on_accept, this);
  }

  ~SocketHandOverWindow() override {
    // The listen source goes first, so GLib never polls the descriptor after it is closed.
    g_source_remove(listen_source_);
    ::close(listen_fd_);
    // Remove the name only while it is still ours.
    struct stat now {};
    if (::lstat(path_.c_str(), &now) == 0 && now.st_dev == device_ && now.st_ino == inode_) {
      ::unlink(path_.c_str());
    }
    // Peers still mid-message are closed without an answer; their senders see the connection end
    // and return false.
    for (auto& [fd, peer] : peers_) close_peer(*peer);
  }

 private:
  // One connection being read; owner lets the static GLib callbacks reach the window, and source
  // ids are zeroed once removed so close_peer does not remove them twice.
  struct Peer {
    SocketHandOverWindow* owner;
    int fd;
    guint io_source = 0;
    guint timer_source = 0;
    std::vector<std::uint8_t> buffer;
  };

  // more waits for the next wake-up; complete means the buffer holds the header plus exactly the
  // announced bytes; drop covers an oversize, early-closed or failed peer.
  enum class Progress { more, complete, drop };

  static gboolean on_accept(int, GIOCondition, gpointer data) {
    static_cast<SocketHandOverWindow*>(data)->accept_peers();
    return G_SOURCE_CONTINUE;
  }

  // take_peer has already removed this source and freed the Peer when deliver or drop returns, so
  // G_SOURCE_REMOVE is returned and peer is not touched again.
  static gboolean on_peer_io(int, GIOCondition, gpointer data) {
    Peer* peer = static_cast<Peer*>(data);
    SocketHandOverWindow* self = peer->owner;
    switch (self->read_peer(*peer)) {
      case Progress::more:
        return G_SOURCE_CONTINUE;
      case Progress::complete:
        self->deliver(peer->fd);
        return G_SOURCE_REMOVE;
      case Progress::drop:
        self->drop(peer->fd);
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_REMOVE;
  }

  // Fires when a peer has not completed its frame within peer_time_limit; drop also removes its io
  // source.
  static gboolean on_peer_timeout(gpointer data) {
    Peer* peer = static_cast<Peer*>(data);
    peer->owner->drop(peer->fd);
    return G_SOURCE_REMOVE;
  }

  // Drains the listen queue: the listening socket is non-blocking, so accept4 stops with EAGAIN
  // once each pending connection is taken. A peer whose credentials cannot be read, of another
  // uid, or beyond kMaxPeers is closed at once.
  void accept_peers() {
    while (true) {
      int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;  // EAGAIN, or out of descriptors: try again on the next wake-up
      }
      ucred credentials{};
      if (!peer_credentials(fd, credentials) || credentials.uid != peer_user_ ||
          peers_.size() >= kMaxPeers) {
        ::close(fd);
        continue;
      }
      // Both sources point at the heap Peer, whose address stays fixed while the map owns it.
      auto peer = std::make_unique<Peer>(Peer{this, fd});
      peer->io_source = g_unix_fd_add(fd, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                      &SocketHandOverWindow::on_peer_io, peer.get());
      peer->timer_source =
          g_timeout_add(time_limit_ms_, &SocketHandOverWindow::on_peer_timeout, peer.get());
      peers_.emplace(fd, std::move(peer));
    }
  }

  // Reads what is there, never past the one message.
  Progress read_peer(Peer& peer) {
    std::vector<std::uint8_t>& buffer = peer.buffer;
    while (true) {
      // First the 16-byte header is wanted; once it is in, the header plus the announced size,
      // e.g. size 100 means 116 bytes in all. The size is checked against max_bytes_ before any
      // body byte is read.
      std::size_t want = kCopyDataHeaderBytes;
      if (buffer.size() >= kCopyDataHeaderBytes) {
        std::uint64_t size = get_u64(buffer.data() + 8);
        if (size > max_bytes_) return Progress::drop;
        want += static_cast<std::size_t>(size);
      }
      if (buffer.size() == want) return Progress::complete;
      std::size_t old_size = buffer.size();
      // At most 64 KiB more per read, so memory follows what has arrived rather than the announced
      // size.
      std::size_t chunk = std::min<std::size_t>(want - old_size, 64 * 1024);
      buffer.resize(old_size + chunk);
      ssize_t n = ::recv(peer.fd, buffer.data() + old_size, chunk, 0);
      // Shrinks back so buffer.size() stays the count of bytes actually received.
      buffer.resize(old_size + (n > 0 ? static_cast<std::size_t>(n) : 0));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Progress::more;
      if (n <= 0) return Progress::drop;  // closed or failed before the message was whole
    }
  }

  void deliver(int fd) {
    // The peer leaves the map before the call, so destroying the window inside the procedure does
    // not free the buffer in use.
    std::unique_ptr<Peer> peer = take_peer(fd);
    // The procedure may destroy this window; keep it alive for the call.
    std::shared_ptr<CopyDataProcedure> procedure = procedure_;
    std::span<const std::uint8_t> data(peer->buffer);
    std::intptr_t result =
        (*procedure)(static_cast<std::uintptr_t>(get_u64(data.data())), data.subspan(16));
    std::uint8_t answer[kCopyDataAnswerBytes];
    put_u64(answer, static_cast<std::uint64_t>(result));
    // Eight bytes fit an empty socket buffer; a peer that went away just misses them.
    (void)::send(peer->fd, answer, sizeof(answer), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(peer->fd);
  }

  // Closes without an answer; the sender's wait for the answer then ends early and fails.
  void drop(int fd) {
    std::unique_ptr<Peer> peer = take_peer(fd);
    close_peer(*peer);
  }

  // fd must be in peers_; only the peer's own callbacks call this, and their sources exist only
  // while it is there.
  std::unique_ptr<Peer> take_peer(int fd) {
    auto found = peers_.find(fd);
    std::unique_ptr<Peer> peer = std::move(found->second);
    peers_.erase(found);
    // Removing the source that is being dispatched is allowed; GLib finishes it.
    g_source_remove(peer->io_source);
    g_source_remove(peer->timer_source);
    peer->io_source = peer->timer_source = 0;
    return peer;
  }

  // Skips ids zeroed by take_peer; serves both drop and the destructor for peers still in the map.
  static void close_peer(Peer& peer) {
    if (peer.io_source != 0) g_source_remove(peer.io_source);
    if (peer.timer_source != 0) g_source_remove(peer.timer_source);
    ::close(peer.fd);
  }

  int listen_fd_;
  guint listen_source_ = 0;
  fs::path path_;
  dev_t device_;
  ino_t inode_;
  std::shared_ptr<CopyDataProcedure> procedure_;
  std::size_t max_bytes_;
  guint time_limit_ms_;
  uid_t peer_user_;
  std::map<int, std::unique_ptr<Peer>> peers_;
};

class LinuxSingleInstance final : public SingleInstancePlatform {
 public:
  explicit LinuxSingleInstance(LinuxSingleInstanceOptions options)
      : options_(std::move(options)), peer_user_(options_.peer_user.value_or(::geteuid())) {
    if (options_.folder.empty()) {
      // When no private folder can be found or made, the folder stays empty and the mutex and both
      // window calls fail.
      auto folder = private_runtime_folder(std::getenv("XDG_RUNTIME_DIR"), "/tmp", ::geteuid());
      if (folder) options_.folder = std::move(*folder);
    }
  }

  // A fresh lock gives an owned mutex and false; EWOULDBLOCK means another open file holds it,
  // giving an unowned mutex and true; any other failure gives an empty result. O_NOFOLLOW refuses
  // a link at the name.
  MutexCreation create_mutex(std::string_view name) override {
    if (options_.folder.empty()) return {};
    fs::path path = options_.folder / std::string(name);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return {std::make_unique<FlockMutex>(fd, true), false};
    if (errno == EWOULDBLOCK) return {std::make_unique<FlockMutex>(fd, false), true};
    ::close(fd);
    return {};
  }

  std::unique_ptr<ForeignWindow> find_window(std::string_view class_name,
                                             std::string_view title) override {
    sockaddr_un address;
    if (options_.folder.empty() ||
        !socket_address(hand_over_socket_path(options_.folder, class_name, title), address)) {
      return nullptr;
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    // The uid check turns away a socket at the name that is served by another user; the pid
    // becomes owner_process_id.
    ucred credentials{};
    // A stale socket file refuses the connection: no window.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        !peer_credentials(fd, credentials) || credentials.uid != peer_user_) {
      ::close(fd);
      return nullptr;
    }
    return std::make_unique<SocketPeerWindow>(fd, credentials.pid);
  }

  // X11 and Wayland leave focus to the window manager; there is nothing to grant.
  void allow_set_foreground_window(std::uint32_t) override {}

  std::unique_ptr<HandOverWindow> create_window(std::string_view class_name, std::string_view title,
                                                CopyDataProcedure procedure) override {
    sockaddr_un address;
    fs::path path = hand_over_socket_path(options_.folder, class_name, title);
    if (options_.folder.empty() || !socket_address(path, address)) return nullptr;
    // Non-blocking, so accept_peers can drain the queue without stalling the loop.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    // We hold the mutex, so a socket left at the name is a dead instance's.
    struct stat existing {};
    // bind fails on an existing name, so only a leftover socket is removed; any other file stays
    // and makes bind fail.
    if (::lstat(path.c_str(), &existing) == 0 && S_ISSOCK(existing.st_mode)) {
      ::unlink(path.c_str());
    }
    struct stat bound {};
    // chmod narrows the socket to its owner, and the final lstat records the inode the destructor
    // compares.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
        ::lstat(path.c_str(), &bound) != 0) {
      ::close(fd);
      return nullptr;
    }
    return std::make_unique<SocketHandOverWindow>(fd, std::move(path), bound, std::move(procedure),
                                                  options_, peer_user_);
  }

 private:
  LinuxSingleInstanceOptions options_;
  uid_t peer_user_;
};

}  // namespace

// e.g. folder /run/user/1000, class A and title B give /run/user/1000/A.B.
fs::path hand_over_socket_path(const fs::path& folder, std::string_view class_name,
                               std::string_view title) {
  return folder / (std::string(class_name) + "." + std::string(title));
}

std::unique_ptr<SingleInstancePlatform> make_linux_single_instance_platform(
    LinuxSingleInstanceOptions options) {
  return std::make_unique<LinuxSingleInstance>(std::move(options));
}

std::unique_ptr<SingleInstancePlatform> make_single_instance_platform() {
  // Default options: the runtime folder, this process's uid, 2 MiB messages and 5 seconds per
  // peer.
  return make_linux_single_instance_platform({});
}

}  // namespace kavrin::platform
