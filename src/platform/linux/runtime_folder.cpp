#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/linux/errno_text.hpp"
#include "platform/linux/single_instance.hpp"

namespace kavrin::platform {
namespace {

// A real folder (not a link) of `user` that no one else may enter or change.
bool is_private_folder(const struct stat& info, uid_t user) {
  return S_ISDIR(info.st_mode) && info.st_uid == user && (info.st_mode & 077) == 0;
}

}  // namespace

Result<std::filesystem::path> private_runtime_folder(const char* xdg_runtime_dir,
                                                     const std::filesystem::path& fallback_base,
                                                     uid_t user) {
  if (xdg_runtime_dir != nullptr && xdg_runtime_dir[0] == '/') {
    struct stat info {};
    if (::lstat(xdg_runtime_dir, &info) == 0 && is_private_folder(info, user)) {
      return std::filesystem::path(xdg_runtime_dir);
    }
  }
  std::filesystem::path folder = fallback_base / ("kavrin-" + std::to_string(user));
  // mkdir never follows a link at the last component; lstat then tells what is there.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return fail(errno_text(errno) + " at path " + folder.string());
  }
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) {
    return fail(errno_text(errno) + " at path " + folder.string());
  }
  if (!is_private_folder(info, user)) {
    return fail(errno_text(EACCES) + " at path " + folder.string());
  }
  return folder;
}

}  // namespace kavrin::platform
