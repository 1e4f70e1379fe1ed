#include "platform/private_file.hpp"

#include <windows.h>

#include <limits>

#include "platform/win32/wide_text.hpp"

namespace kavrin::platform {
namespace {

const std::intptr_t kClosed = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);

HANDLE handle_of(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

PrivateFile::PrivateFile(PrivateFile&& other) noexcept : handle_(other.handle_) {
  other.handle_ = kClosed;
}

PrivateFile::~PrivateFile() {
  if (handle_ != kClosed) CloseHandle(handle_of(handle_));
}

Result<void> PrivateFile::write(std::span<const std::uint8_t> bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const std::size_t left = bytes.size() - written;
    const DWORD chunk = left > std::numeric_limits<DWORD>::max()
                            ? std::numeric_limits<DWORD>::max()
                            : static_cast<DWORD>(left);
    DWORD n = 0;
    if (!WriteFile(handle_of(handle_), bytes.data() + written, chunk, &n, nullptr))
      return fail(win32::system_error_text(GetLastError()));
    written += n;
  }
  return {};
}

Result<void> PrivateFile::sync() {
  if (!FlushFileBuffers(handle_of(handle_))) return fail(win32::system_error_text(GetLastError()));
  return {};
}

Result<void> PrivateFile::close() {
  HANDLE handle = handle_of(handle_);
  handle_ = kClosed;
  if (!CloseHandle(handle)) return fail(win32::system_error_text(GetLastError()));
  return {};
}

Result<PrivateFile> create_private_file(const std::filesystem::path& path) {
  // CREATE_NEW: never an existing file; no sharing while it is written. The
  // file takes the folder's access list, the user's own temporary folder.
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return fail(win32::system_error_text(GetLastError()) + " at path " +
                path_text(path));
  return PrivateFile(reinterpret_cast<std::intptr_t>(handle));
}

Result<bool> create_private_folder(const std::filesystem::path& path) {
  if (CreateDirectoryW(path.c_str(), nullptr)) return true;
  const DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS) return false;
  return fail(win32::system_error_text(error) + " at path " + path_text(path));
}

std::string path_text(const std::filesystem::path& path) { return win32::narrow(path.native()); }

}  // namespace kavrin::platform
