// A new file or folder only this user may open: for a downloaded installer
// that must not be swapped or read by others before it runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "base/result.hpp"

namespace kavrin::platform {

class PrivateFile {
 public:
  PrivateFile(PrivateFile&& other) noexcept;
  PrivateFile& operator=(PrivateFile&&) = delete;
  ~PrivateFile();  // closes the file when close() was not called

  // Writes all of `bytes`; the error is the system's text.
  Result<void> write(std::span<const std::uint8_t> bytes);

  // Waits until what was written is on the disk, so that a file renamed into
  // place afterwards is never found empty after a crash; the error is the
  // system's text.
  Result<void> sync();

  // Closes the file; the error is the system's text.
  Result<void> close();

 private:
  friend Result<PrivateFile> create_private_file(const std::filesystem::path& path);

  explicit PrivateFile(std::intptr_t handle) : handle_(handle) {}

  std::intptr_t handle_;  // a file descriptor, or a Windows HANDLE; -1 when closed
};

// Creates `path`, which must not exist yet (a link there is not followed),
// private to the user: mode 0600, not executable, on Linux; on Windows
// CreateFileW with CREATE_NEW and a protected access list for the user and
// SYSTEM. The error is the system's text followed by " at path " and the path.
Result<PrivateFile> create_private_file(const std::filesystem::path& path);

// Creates the folder `path`, private to the user (mode 0700 on Linux; on
// Windows a protected access list for the user and SYSTEM, which what is
// created inside inherits). False: something is there already. The error is
// the system's text followed by " at path " and the path.
Result<bool> create_private_folder(const std::filesystem::path& path);

// The path as UTF-8 text, on Windows too (where string() gives the ANSI code
// page).
std::string path_text(const std::filesystem::path& path);

}  // namespace kavrin::platform
