/*
 * Wraps a file descriptor, kept in an integer handle, for files and folders that only their owner
 * may use. create_private_file makes a new file with mode 0600 and fails if anything already
 * exists at the path. Writes loop until every byte is out, sync forces the data to disk, and close
 * reports the close error. A move leaves the source closed, so only one destructor closes the
 * descriptor. create_private_folder returns true only when this call made the folder.
 */
#include "platform/private_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/linux/errno_text.hpp"

namespace kavrin::platform {
namespace {

constexpr std::intptr_t kClosed = -1;

}  // namespace

PrivateFile::PrivateFile(PrivateFile&& other) noexcept : handle_(other.handle_) {
  // The moved-from object now holds kClosed, so its destructor does not close the descriptor this
  // object took over.
  other.handle_ = kClosed;
}

PrivateFile::~PrivateFile() {
  if (handle_ != kClosed) ::close(static_cast<int>(handle_));
}

Result<void> PrivateFile::write(std::span<const std::uint8_t> bytes) {
  std::size_t written = 0;
  // write may put out fewer bytes than asked, so the loop resumes after the last byte written; an
  // interrupted call is simply retried.
  while (written < bytes.size()) {
    ssize_t n = ::write(static_cast<int>(handle_), bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(errno_text(errno));
    written += static_cast<std::size_t>(n);
  }
  return {};
}

Result<void> PrivateFile::sync() {
  if (::fsync(static_cast<int>(handle_)) != 0) return fail(errno_text(errno));
  return {};
}

Result<void> PrivateFile::close() {
  int fd = static_cast<int>(handle_);
  // The handle is cleared before closing, so the destructor never closes the descriptor a second
  // time, even when close fails.
  handle_ = kClosed;
  if (::close(fd) != 0) return fail(errno_text(errno));
  return {};
}

Result<PrivateFile> create_private_file(const std::filesystem::path& path) {
  // O_EXCL: never an existing file, nor the target of a link planted there.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return fail(errno_text(errno) + " at path " + path.string());
  return PrivateFile(fd);
}

Result<bool> create_private_folder(const std::filesystem::path& path) {
  if (::mkdir(path.c_str(), 0700) == 0) return true;
  // False means something already exists at the path and this call made nothing; it need not be a
  // folder.
  if (errno == EEXIST) return false;
  return fail(errno_text(errno) + " at path " + path.string());
}

// Linux paths are bytes; the program's own are UTF-8.
std::string path_text(const std::filesystem::path& path) { return path.native(); }

}  // namespace kavrin::platform
