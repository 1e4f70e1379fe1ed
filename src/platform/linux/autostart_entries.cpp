#include "platform/linux/autostart_entries.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/linux/errno_text.hpp"
#include "platform/private_file.hpp"
#include "platform/random.hpp"
#include "platform/system_folders.hpp"

namespace kavrin::platform {

namespace fs = std::filesystem;

namespace {

Error failure_at(int error, const fs::path& path) {
  return fail(errno_text(error) + " at path " + path.string());
}

// The characters that the Exec rules reserve; control characters are quoted too.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

bool needs_quotes(std::string_view argument) {
  if (argument.empty()) return true;
  for (char c : argument) {
    if (kReserved.find(c) != std::string_view::npos) return true;
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  }
  return false;
}

std::string exec_argument(std::string_view argument) {
  const bool quoted = needs_quotes(argument);
  std::string out;
  if (quoted) out += '"';
  for (char c : argument) {
    if (c == '%') {
      out += "%%";  // a lone % would start a field code
      continue;
    }
    if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    out += c;
  }
  if (quoted) out += '"';
  return out;
}

// The escapes of a string value; a leading blank would be taken for spacing
// around the '='.
std::string string_value(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\r')
      out += "\\r";
    else if (c == ' ' && i == 0)
      out += "\\s";
    else
      out += c;
  }
  return out;
}

// Makes `folder` and whatever of its parents is missing, each private.
Result<void> make_folders(const fs::path& folder) {
  std::error_code ignored;
  if (fs::is_directory(folder, ignored)) return {};
  if (folder.has_relative_path() && folder.parent_path() != folder) {
    if (auto made = make_folders(folder.parent_path()); !made) return made;
  }
  if (auto made = create_private_folder(folder); !made) return std::move(made).take_error();
  return {};
}

// A rename or removal counts as made once the folder's own record is on the disk.
void sync_folder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Writes `text` to the new file `path` and makes it durable; on failure the
// file goes again.
Result<void> write_new_file(const fs::path& path, std::string_view text) {
  auto file = create_private_file(path);
  if (!file) return std::move(file).take_error();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  Result<void> done = file->write({bytes, text.size()});
  if (done) done = file->sync();
  if (done) done = file->close();
  if (!done) ::unlink(path.c_str());
  return done;
}

}  // namespace

XdgAutostartEntries::XdgAutostartEntries(fs::path folder) : folder_(std::move(folder)) {}

fs::path XdgAutostartEntries::default_folder() {
  auto config = config_home_folder();
  if (!config) return {};
  return *config / "autostart";
}

fs::path XdgAutostartEntries::entry_path(std::string_view identifier) const {
  return folder_ / (std::string(identifier) + ".desktop");
}

Result<void> XdgAutostartEntries::write_entry(const AutostartEntry& entry) {
  if (folder_.empty()) return fail(errno_text(ENOENT));
  if (auto made = make_folders(folder_); !made) return made;
  const fs::path target = entry_path(entry.identifier);
  // Not ending in ".desktop", so that a session never reads it half written;
  // its own name per call, since several calls may overlap.
  const fs::path temporary =
      folder_ / ("." + target.filename().string() + "." + std::to_string(::getpid()) + "-" +
                 std::to_string(random_u32()) + ".tmp");
  if (auto written = write_new_file(temporary, desktop_entry_text(entry)); !written) return written;
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return failure_at(error, target);
  }
  sync_folder(folder_);
  return {};
}

Result<void> XdgAutostartEntries::remove_entry(std::string_view identifier) {
  if (folder_.empty()) return fail(errno_text(ENOENT));
  const fs::path target = entry_path(identifier);
  if (::unlink(target.c_str()) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {};
    return failure_at(errno, target);
  }
  sync_folder(folder_);
  return {};
}

std::string desktop_exec_value(std::string_view program,
                               const std::vector<std::string>& arguments) {
  std::string exec = exec_argument(program);
  for (const std::string& argument : arguments) exec += ' ' + exec_argument(argument);
  return string_value(exec);
}

std::string desktop_entry_text(const AutostartEntry& entry) {
  std::string text = "[Desktop Entry]\nType=Application\n";
  text += "Name=" + string_value(entry.name) + "\n";
  text += "Exec=" + desktop_exec_value(entry.program, entry.arguments) + "\n";
  return text;
}

std::unique_ptr<AutostartEntries> make_autostart_entries() {
  return std::make_unique<XdgAutostartEntries>(XdgAutostartEntries::default_folder());
}

}  // namespace kavrin::platform
