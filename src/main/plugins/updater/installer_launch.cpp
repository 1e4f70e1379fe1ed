/*
 * Turns a verified update package into a running installer and then ends the program. The package
 * kind is read from its first bytes. A Zip is extracted into a new private folder and its first
 * top-level .exe or .msi is chosen; a bare installer is written into that folder under a name
 * built from the product and version. Then the pre-exit hook runs, an NSIS or msiexec command line
 * is built with quoting suited to each tool, the shell opens it, and the process ends with code 0.
 */
#include "main/plugins/updater/installer_launch.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <memory>

#include "base/utf8.hpp"
#include "platform/private_file.hpp"
#include "platform/random.hpp"

namespace kavrin::updater {
namespace {

namespace fs = std::filesystem;

// False for input shorter than the prefix, so an empty package matches no kind.
bool starts_with(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> prefix) {
  if (bytes.size() < prefix.size()) return false;
  std::size_t i = 0;
  for (std::uint8_t b : prefix)
    if (bytes[i++] != b) return false;
  return true;
}

// A name that stays inside the folder: relative, without "..".
template <class Char>
bool is_enclosed_name(std::basic_string_view<Char> name) {
  // Both separators count on every system, so a name like a\..\b is refused on Linux as well.
  constexpr Char separators[] = {'/', '\\', 0};
  constexpr Char parent[] = {'.', '.', 0};
  if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
  // Example: "C:x" fails here, while "a:b" passes because its colon is not the second character.
  if (name.size() > 1 && name[1] == ':') return false;  // a drive letter
  std::size_t start = 0;
  // Using <= also checks the empty segment after a trailing separator; for example, "a/" yields
  // "a" and then "".
  while (start <= name.size()) {
    std::size_t end = name.find_first_of(separators, start);
    if (end == std::basic_string_view<Char>::npos) end = name.size();
    if (name.substr(start, end - start) == parent) return false;
    start = end + 1;
  }
  return true;
}

// The entry's name in the form the system's paths take. On Windows the
// narrow name is in the ANSI code page, which cannot hold every name of a
// UTF-8 archive, so the wide one is read there.
#ifdef _WIN32
const wchar_t* entry_name(archive_entry* entry) { return archive_entry_pathname_w(entry); }
#else
const char* entry_name(archive_entry* entry) { return archive_entry_pathname(entry); }
#endif

// The library's text decides the prefix: any mention of "nsupported" (either case of the first
// letter) makes the archive unsupported, and any other text makes it invalid.
std::string zip_error(archive* a) {
  const char* text = archive_error_string(a);
  std::string detail = text ? text : "unknown error";
  bool unsupported = detail.find("nsupported") != std::string::npos;
  return (unsupported ? "unsupported Zip archive: " : "invalid Zip archive: ") + detail;
}

// The entry's full name in the form the system's paths take: bytes on Linux,
// UTF-16 on Windows.
[[maybe_unused]] void set_entry_path(archive_entry* entry, const char* path) {
  archive_entry_set_pathname(entry, path);
}
[[maybe_unused]] void set_entry_path(archive_entry* entry, const wchar_t* path) {
  archive_entry_copy_pathname_w(entry, path);
}

// Joins with single spaces and adds no quoting, so each part must already be quoted for the tool
// that reads it.
std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += ' ';
    out += part;
  }
  return out;
}

}  // namespace

Result<PackageKind> package_kind(std::span<const std::uint8_t> bytes) {
  // The four Zip prefixes are tried before the NSIS and MSI ones; any other start fails with
  // "invalid updater binary format".
  if (starts_with(bytes, {0x50, 0x4B, 0x03, 0x04}) ||
      starts_with(bytes, {0x50, 0x4B, 0x05, 0x06}) ||
      starts_with(bytes, {0x50, 0x4B, 0x07, 0x08}) ||
      starts_with(bytes, {0x50, 0x4B, 0x30, 0x30, 0x50, 0x4B, 0x03, 0x04}))
    return PackageKind::zip;
  if (starts_with(bytes, {0x4D, 0x5A})) return PackageKind::nsis;
  if (starts_with(bytes, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1})) return PackageKind::msi;
  return fail("invalid updater binary format");
}

Result<fs::path> create_updater_folder(const fs::path& temp, std::string_view product,
                                       std::string_view version) {
  static constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // Names take the form prefix plus six letters or digits, for example "App-1.2.0-updater-aB3xY9".
  const std::string prefix = std::string(product) + "-" + std::string(version) + "-updater-";
  fs::path tried;
  for (int attempt = 0; attempt < 65536; ++attempt) {
    std::string name = prefix;
    // Each attempt keeps drawing bytes until six characters are kept, which can take more than six
    // bytes.
    while (name.size() < prefix.size() + 6) {
      std::uint8_t byte = 0;
      platform::fill_random({&byte, 1});
      if (byte < 248) name += alphabet[byte % alphabet.size()];  // 248 = 4 * 62: no bias
    }
    tried = temp / name;
    // A false result means the name is taken, so the next attempt draws a new one; an error ends
    // the search at once.
    auto created = platform::create_private_folder(tried);
    if (!created) return std::move(created).take_error();
    if (*created) return tried;
  }
  // Reached only after 65536 taken names; the message shows the last name tried.
  return fail("too many temporary files exist at path " + platform::path_text(tried));
}

Result<fs::path> extract_installer(std::span<const std::uint8_t> zip, const fs::path& folder) {
  std::unique_ptr<archive, decltype(&archive_read_free)> reader(archive_read_new(),
                                                                archive_read_free);
  std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_disk_new(),
                                                                 archive_write_free);
  // Only the Zip format is enabled, so a package whose start looks like a Zip but is another
  // archive format fails to open.
  archive_read_support_format_zip(reader.get());
  // The names are checked before the folder is put in front of them, so the
  // absolute-path rule is ours; the library still refuses ".." and any link
  // on the way into the folder.
  archive_write_disk_set_options(writer.get(),
                                 ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS);
  if (archive_read_open_memory(reader.get(), zip.data(), zip.size()) != ARCHIVE_OK)
    return fail(zip_error(reader.get()));

  archive_entry* entry = nullptr;
  while (true) {
    int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    // Warnings are accepted; only results below ARCHIVE_WARN end the extraction.
    if (status < ARCHIVE_WARN) return fail(zip_error(reader.get()));
    const auto* name = entry_name(entry);
    // A null name, or any absolute, drive-letter or ".." name, fails the whole extraction; entries
    // already written stay in the folder.
    if (!name || !is_enclosed_name(std::basic_string_view(name)))
      return fail("invalid Zip archive: Invalid file path");
    mode_t type = archive_entry_filetype(entry);
    // Only regular files and folders pass; hard links, symbolic links and other types end the
    // extraction instead of being skipped.
    if (archive_entry_hardlink(entry) || (type != AE_IFREG && type != AE_IFDIR))
      return fail("invalid Zip archive: links are not extracted");
    if (archive_entry_is_encrypted(entry)) return fail("unsupported Zip archive: encrypted file");
    // The name is checked before this join because joining an absolute path would replace the
    // folder part entirely.
    set_entry_path(entry, (folder / fs::path(name)).c_str());
    if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN)
      return fail(zip_error(writer.get()));
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    while ((status = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
      if (archive_write_data_block(writer.get(), block, size, offset) < ARCHIVE_WARN)
        return fail(zip_error(writer.get()));
    }
    if (status != ARCHIVE_EOF) return fail(zip_error(reader.get()));
    if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN)
      return fail(zip_error(writer.get()));
  }

  std::error_code error;
  // Only the folder's top level is searched, and the iteration order decides which installer is
  // chosen when there are several. An error opening the folder ends the loop and leads to the
  // not-found failure.
  for (const fs::directory_entry& item : fs::directory_iterator(folder, error)) {
    // Compared as paths: on Windows an extension outside the ANSI code page
    // has no narrow copy.
    const fs::path extension = item.path().extension();
    if ((extension == ".exe" || extension == ".msi") && item.is_regular_file(error))
      return item.path();
  }
  return fail("binary for the current target not found in the archive");
}

std::string nsis_quote(std::string_view argument) {
  const bool enclose = argument.empty() || argument.find_first_of(" \t/") != std::string_view::npos;
  std::string out = enclose ? "\"" : "";
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are held until the next character. Before a quote they are doubled and one more
    // escapes the quote, so x\"y becomes x\\\"y; before anything else they are kept as they were.
    out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(enclose ? 2 * backslashes : backslashes, '\\');
  if (enclose) out += '"';
  return out;
}

std::string msi_escape(std::string_view argument) {
  std::string text = utf8_lossy(argument, Utf8Replacement::each_byte);
  // Because the result is placed again inside the quoted LAUNCHAPPARGS value, each quote becomes
  // four quotes and a value with a blank is wrapped in doubled quotes. For example, a b gives ""a
  // b"", and -k=a b gives -k=""a b"". Arguments with no blank or quote come back unchanged.
  if (text.empty()) return "\"\"\"\"";
  if (text.find_first_of(" \"") == std::string::npos) return text;
  std::string quoted;
  for (char c : text) quoted += c == '"' ? std::string("\"\"\"\"") : std::string(1, c);
  std::size_t equals = quoted.find('=');
  if (quoted.front() == '-' && equals != std::string::npos)
    return quoted.substr(0, equals) + "=\"\"" + quoted.substr(equals + 1) + "\"\"";
  return "\"\"" + quoted + "\"\"";
}

InstallerCommand nsis_command(const std::string& installer, const Update& update) {
  InstallerCommand command{installer, {}};
  auto& args = command.arguments;
  // Quiet adds /S and passive adds /P; the basic UI adds neither, and /UPDATE is sent in every
  // mode.
  if (update.install_mode == InstallMode::quiet) args.push_back("/S");
  if (update.install_mode == InstallMode::passive) args.push_back("/P");
  args.push_back("/UPDATE");
  if (update.relaunch) {
    // /R is left out for the basic UI, and the relaunch arguments after /ARGS skip the first
    // launch argument.
    if (update.install_mode != InstallMode::basic_ui) args.push_back("/R");
    args.push_back("/ARGS");
    for (std::size_t i = 1; i < update.launch_arguments.size(); ++i)
      args.push_back(nsis_quote(update.launch_arguments[i]));
  }
  // The caller's installer arguments go last and unquoted, after the /ARGS list when there is one.
  args.insert(args.end(), update.installer_arguments.begin(), update.installer_arguments.end());
  return command;
}

namespace {

std::string msiexec_program(const std::optional<std::string>& system_root,
                            const std::optional<std::string>& system_folder) {
  // system_root gets \System32 appended, while system_folder is used as it is; the bare name is
  // used only when both are absent.
  if (system_root) return *system_root + "\\System32\\msiexec.exe";
  // A bare name would be looked for in the current folder and on PATH before
  // the system folder, where a planted msiexec.exe would get the update's
  // arguments.
  if (system_folder) return *system_folder + "\\msiexec.exe";
  return "msiexec.exe";
}

}  // namespace

InstallerCommand msi_command(const std::string& package, const Update& update,
                             const std::optional<std::string>& system_root,
                             const std::optional<std::string>& system_folder) {
  InstallerCommand command{msiexec_program(system_root, system_folder), {}};
  auto& args = command.arguments;
  args.push_back("/i");
  // msiexec takes the path as one argument only while it holds no blank.
  args.push_back(package.find_first_of(" \t") == std::string::npos ? package
                                                                   : "\"" + package + "\"");
  // Each install mode maps to one msiexec UI switch, and /promptrestart follows in every mode.
  switch (update.install_mode) {
    case InstallMode::basic_ui:
      args.push_back("/qb+");
      break;
    case InstallMode::quiet:
      args.push_back("/quiet");
      break;
    case InstallMode::passive:
      args.push_back("/passive");
      break;
  }
  args.push_back("/promptrestart");
  args.insert(args.end(), update.installer_arguments.begin(), update.installer_arguments.end());
  // Example: launch arguments {prog, "a b"} give LAUNCHAPPARGS="""a b""", the escaped arguments
  // after the first joined inside one pair of quotes.
  if (update.relaunch) {
    args.push_back("AUTOLAUNCHAPP=True");
    std::vector<std::string> escaped;
    for (std::size_t i = 1; i < update.launch_arguments.size(); ++i)
      escaped.push_back(msi_escape(update.launch_arguments[i]));
    args.push_back("LAUNCHAPPARGS=\"" + join(escaped) + "\"");
  }
  return command;
}

Result<void> launch_installer(const Update& update, std::span<const std::uint8_t> package,
                              const LaunchEnvironment& environment) {
  // The kind is checked before any folder is created, so an unrecognised package leaves nothing on
  // disk.
  auto kind = package_kind(package);
  if (!kind) return std::move(kind).take_error();
  auto folder = create_updater_folder(environment.temp_folder, update.product_name, update.version);
  if (!folder) return std::move(folder).take_error();

  fs::path installer;
  PackageKind installer_kind = *kind;
  if (*kind == PackageKind::zip) {
    auto found = extract_installer(package, *folder);
    if (!found) return std::move(found).take_error();
    installer = *found;
    // An installer taken from a Zip gets its kind from its extension, and anything other than .msi
    // is run as NSIS.
    installer_kind = installer.extension() == ".msi" ? PackageKind::msi : PackageKind::nsis;
  } else {
    const char* extension = *kind == PackageKind::msi ? ".msi" : ".exe";
    // For example, product App, version 1.2.0 and an MSI package give App-1.2.0-installer.msi
    // inside the new folder.
    installer = *folder / (update.product_name + "-" + update.version + "-installer" + extension);
    // Private and not executable: a Windows installer is no program here, so
    // the shell hands it to the desktop's handler for its type.
    auto file = platform::create_private_file(installer);
    if (!file) return std::move(file).take_error();
    if (auto written = file->write(package); !written) return written;
    if (auto closed = file->close(); !closed) return closed;
  }

  // The hook runs once the installer is on disk and before it is started, so it has already run
  // even if the launch then fails.
  if (update.pre_exit_hook) update.pre_exit_hook();
  InstallerCommand command = installer_kind == PackageKind::msi
                                 ? msi_command(platform::path_text(installer), update,
                                               environment.system_root, environment.system_folder)
                                 : nsis_command(platform::path_text(installer), update);
  auto launched = environment.launcher->shell_open(command.program, join(command.arguments));
  if (!launched) return launched;
  // The process ends right after a successful launch; the return below is reached only if
  // end_process returns.
  environment.end_process(0);
  return {};
}

}  // namespace kavrin::updater
