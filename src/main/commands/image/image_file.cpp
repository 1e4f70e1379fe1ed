#include "main/commands/image/image_file.hpp"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace kavrin {
namespace {

std::string os_reason(const std::error_code& error) {
  return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

// The stream library sets errno on a failed open or read on both our targets.
std::string last_os_reason() { return os_reason(std::error_code(errno, std::generic_category())); }

Error cannot_read(const std::string& path, const std::string& reason) {
  return fail("failed to read image file " + path + ": " + reason);
}

Error too_large(const std::string& path, std::uint64_t limit) {
  return cannot_read(path, "the file is larger than " + std::to_string(limit) + " bytes");
}

}  // namespace

Result<Bytes> read_image_file(const std::string& path, std::uint64_t limit) {
  namespace fs = std::filesystem;
  // The page's text is UTF-8; on Windows the path then reaches the wide calls.
  const fs::path file_path(std::u8string(path.begin(), path.end()));
  std::error_code error;
  // Asked before opening: opening a pipe or a device could block the worker.
  fs::file_status status = fs::status(file_path, error);
  if (error) return cannot_read(path, os_reason(error));
  if (!fs::is_regular_file(status)) return cannot_read(path, "not a regular file");
  std::uintmax_t size = fs::file_size(file_path, error);
  if (error) return cannot_read(path, os_reason(error));
  if (size > limit) return too_large(path, limit);

  errno = 0;
  std::ifstream file(file_path, std::ios::binary);
  if (!file) return cannot_read(path, last_os_reason());
  // The file may have changed since it was measured: it is read to its end,
  // and still no further than the bound.
  Bytes bytes;
  bytes.reserve(static_cast<std::size_t>(size));
  char piece[65536];
  while (file.read(piece, sizeof piece) || file.gcount() > 0) {
    auto got = static_cast<std::size_t>(file.gcount());
    if (bytes.size() + got > limit) return too_large(path, limit);
    bytes.insert(bytes.end(), piece, piece + got);
  }
  if (file.bad()) return cannot_read(path, last_os_reason());
  return bytes;
}

}  // namespace kavrin
