// The single-instance objects on Linux. The mutex is an advisory lock (flock)
// on a file named after the mutex; the hand-over window is a Unix-domain socket
// named after the class and the title, served on the GLib default main
// context. Both live in a folder only the user can enter, with mode 0600; the
// receiver serves only peers of its own user, bounds a message's size and the
// time a peer may take, and never blocks the loop.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "base/result.hpp"
#include "platform/single_instance.hpp"

namespace kavrin::platform {

// The user's runtime folder: $XDG_RUNTIME_DIR when it is an absolute path to a
// folder of this user that no one else may enter; else `fallback_base` /
// "kavrin-<uid>", created 0700 and refused when it is a link, not a folder,
// owned by someone else or open to others.
Result<std::filesystem::path> private_runtime_folder(const char* xdg_runtime_dir,
                                                     const std::filesystem::path& fallback_base,
                                                     uid_t user);

struct LinuxSingleInstanceOptions {
  // Where the lock and socket files live; empty for the user's runtime folder.
  std::filesystem::path folder;
  // The user a peer must run as; unset for this process's user.
  std::optional<uid_t> peer_user;
  // Largest message accepted; a longer one is dropped unread. Linux command
  // lines hold at most 2 MiB of arguments by default.
  std::size_t max_message_bytes = 2u << 20;
  // How long a peer may take to deliver its message once connected.
  std::chrono::milliseconds peer_time_limit{5000};
};

std::unique_ptr<SingleInstancePlatform> make_linux_single_instance_platform(
    LinuxSingleInstanceOptions options);

// The socket file of the hand-over window of that class and title.
std::filesystem::path hand_over_socket_path(const std::filesystem::path& folder,
                                            std::string_view class_name, std::string_view title);

// The message frame on the socket: dwData and the byte count (each 8 bytes,
// little-endian), then the bytes; the answer is the procedure's value (8 bytes).
inline constexpr std::size_t kCopyDataHeaderBytes = 16;
inline constexpr std::size_t kCopyDataAnswerBytes = 8;

}  // namespace kavrin::platform
