/*
 * Keeps one registry tree as a JSON file named hive inside a folder. Every read loads and parses
 * the whole file afresh. Every change runs through update: take an exclusive flock on hive.lock,
 * load, apply the change, write hive.new, fsync it, rename it over hive and fsync the folder.
 * Failures travel as Windows-style codes, mapped from errno, and become Result text only at the
 * public methods. HiveKey holds the shared paths and one key path, so each of its calls reloads
 * the file.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <nlohmann/json.hpp>

#include "platform/linux/registry_hive.hpp"
#include "platform/os_error.hpp"
#include "platform/registry_tree.hpp"
#include "platform/system_folders.hpp"

namespace kavrin::platform {

namespace fs = std::filesystem;

// An empty folder leaves the other three paths empty; load and update test folder first and fail
// with path not found.
struct RegistryHive::Files {
  fs::path folder;
  fs::path hive;
  fs::path next;  // written in full, then renamed over `hive`
  fs::path lock;
};

namespace {

// parse rejects a file whose format or version differs from these.
constexpr std::string_view kFormat = "kavrin-registry-hive";
constexpr int kVersion = 1;

// Any errno not listed here becomes the generic registry I/O failure.
std::uint32_t code_for_errno(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
      return kErrorAccessDenied;
    case ENOSPC:
    case EDQUOT:
      return kErrorDiskFull;
    case ENOMEM:
      return kErrorNotEnoughMemory;
    default:
      return kErrorRegistryIoFailed;
  }
}

// Owns a descriptor and closes it on every return path; this is how update releases its lock. A
// negative value, as from a failed open, tests false.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

// ---- the file format: JSON with the value bytes in hexadecimal ----

std::string to_hex(const std::vector<std::uint8_t>& bytes) {
  // Each byte becomes two lowercase digits, high nibble first: 0x3a gives "3a".
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

bool from_hex(const std::string& text, std::vector<std::uint8_t>& out) {
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  // Only lowercase digits are accepted, matching to_hex, so "3A" or an odd length such as "abc"
  // fails. On failure out may hold part of the bytes.
  if (text.size() % 2 != 0) return false;
  out.clear();
  for (std::size_t i = 0; i < text.size(); i += 2) {
    int hi = digit(text[i]), lo = digit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
  }
  return true;
}

std::string serialize(const RegistryTree& tree) {
  nlohmann::ordered_json keys = nlohmann::ordered_json::array();
  for (const auto& key : tree.keys) {
    nlohmann::ordered_json values = nlohmann::ordered_json::array();
    for (const auto& v : key.values) {
      values.push_back({{"name", v.name},
                        {"type", static_cast<std::uint32_t>(v.value.type)},
                        {"data", to_hex(v.value.data)}});
    }
    keys.push_back({{"path", key.path}, {"values", std::move(values)}});
  }
  // ordered_json keeps the members in the order written. dump(1) indents by one space.
  nlohmann::ordered_json doc = {{"format", kFormat}, {"version", kVersion}, {"keys", keys}};
  return doc.dump(1) + "\n";
}

// Accepts exactly what `serialize` writes; anything else is a corrupt hive.
bool parse(const std::string& text, RegistryTree& tree) {
  // With exceptions off, malformed text yields a discarded value, which fails the is_object test.
  const auto doc = nlohmann::json::parse(text, nullptr, false);
  if (!doc.is_object() || !doc.contains("format") || doc["format"] != kFormat ||
      !doc.contains("version") || doc["version"] != kVersion || !doc.contains("keys") ||
      !doc["keys"].is_array()) {
    return false;
  }
  tree.keys.clear();
  for (const auto& key : doc["keys"]) {
    if (!key.is_object() || !key.contains("path") || !key["path"].is_string() ||
        !key.contains("values") || !key["values"].is_array()) {
      return false;
    }
    const std::string path = key["path"];
    // A key path that appears twice makes the whole file corrupt.
    if (tree.find_key(path)) return false;
    tree.add_key(path);
    for (const auto& v : key["values"]) {
      // The type must be an unsigned number that fits 32 bits, so 4294967296 is rejected.
      if (!v.is_object() || !v.contains("name") || !v["name"].is_string() || !v.contains("type") ||
          !v["type"].is_number_unsigned() || v["type"].get<std::uint64_t>() > 0xffffffffu ||
          !v.contains("data") || !v["data"].is_string()) {
        return false;
      }
      RegistryValue value;
      if (!from_hex(v["data"], value.data)) return false;
      value.type = static_cast<RegistryType>(v["type"].get<std::uint32_t>());
      RegistryValue existing;
      // A zero from query_value means the name is already set in this key, so a duplicate value
      // name is rejected.
      if (tree.query_value(path, v["name"].get<std::string>(), existing) == 0) return false;
      (void)tree.set_value(path, v["name"].get<std::string>(), value.type, value.data);
    }
  }
  return true;
}

// ---- file operations; each returns 0 or a Windows error code ----

std::uint32_t load(const RegistryHive::Files& files, RegistryTree& tree) {
  if (files.folder.empty()) return kErrorPathNotFound;
  Fd fd(::open(files.hive.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    // A hive file that does not exist yet reads as a fresh tree, so the first change can be made
    // before anything has been stored.
    if (errno == ENOENT) {
      tree = RegistryTree::fresh();
      return 0;
    }
    return code_for_errno(errno);
  }
  std::string text;
  char buffer[8192];
  for (;;) {
    ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return code_for_errno(errno);
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return parse(text, tree) ? 0 : kErrorBadDb;
}

// Creates missing parents first, each with mode 0700, and stops at the root, whose parent is
// itself. EEXIST counts as success in case another creator made the folder between the check and
// mkdir.
std::uint32_t make_folder(const fs::path& folder) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return 0;
  if (folder.has_parent_path() && folder.parent_path() != folder) {
    if (std::uint32_t code = make_folder(folder.parent_path())) return code;
  }
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return code_for_errno(errno);
  return 0;
}

std::uint32_t write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t put = ::write(fd, text.data() + done, text.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return code_for_errno(errno);
    }
    done += static_cast<std::size_t>(put);
  }
  return 0;
}

// Called with the lock held, so one fixed name for the new file is enough.
std::uint32_t store(const RegistryHive::Files& files, const RegistryTree& tree) {
  // O_NOFOLLOW refuses a symbolic link placed at hive.new. O_TRUNC drops whatever an interrupted
  // store left there.
  Fd fd(::open(files.next.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return code_for_errno(errno);
  std::uint32_t code = 0;
  // The mode given to open applies only when the file is new, so fchmod enforces 0600 on a
  // leftover file. The code still being 0 means fchmod or fsync failed, and errno then holds the
  // cause.
  if (::fchmod(fd.get(), 0600) != 0 || (code = write_all(fd.get(), serialize(tree))) != 0 ||
      ::fsync(fd.get()) != 0) {
    if (code == 0) code = code_for_errno(errno);
    ::unlink(files.next.c_str());
    return code;
  }
  // The rename replaces hive in one step, so readers see either the old file or the new one, never
  // a partial write.
  if (::rename(files.next.c_str(), files.hive.c_str()) != 0) {
    code = code_for_errno(errno);
    ::unlink(files.next.c_str());
    return code;
  }
  // The rename itself must reach the disk before the change counts as made.
  Fd dir(::open(files.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A failed folder sync is not reported; the new hive is already in place.
  if (dir) ::fsync(dir.get());
  return 0;
}

// The file is loaded only after the lock is held, so a change another process stored in the
// meantime is kept. A nonzero code from change stops the update before anything is stored.
std::uint32_t update(const RegistryHive::Files& files,
                     const std::function<std::uint32_t(RegistryTree&)>& change) {
  if (files.folder.empty()) return kErrorPathNotFound;
  if (std::uint32_t code = make_folder(files.folder)) return code;
  Fd lock(::open(files.lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock) return code_for_errno(errno);
  // An interrupted wait for the lock is retried; any other error gives up.
  while (::flock(lock.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return code_for_errno(errno);
  }
  RegistryTree tree;
  if (std::uint32_t code = load(files, tree)) return code;
  if (std::uint32_t code = change(tree)) return code;
  return store(files, tree);  // closing `lock` afterwards releases it
}

Result<void> as_result(std::uint32_t code) {
  if (code == 0) return {};
  return fail(os_error_text(code));
}

class HiveKey final : public RegistryKey {
 public:
  HiveKey(std::shared_ptr<const RegistryHive::Files> files, std::string path, KeyAccess access)
      : files_(std::move(files)), path_(std::move(path)), access_(access) {}

  Result<void> set_value(std::string_view name, RegistryType type,
                         std::span<const std::uint8_t> data) override {
    // Changes need set_value access and reads need read access, so a key opened for one cannot do
    // the other.
    if (access_ != KeyAccess::set_value) return fail(os_error_text(kErrorAccessDenied));
    return as_result(update(
        *files_, [&](RegistryTree& tree) { return tree.set_value(path_, name, type, data); }));
  }

  Result<RegistryValue> query_value(std::string_view name) override {
    if (access_ != KeyAccess::read) return fail(os_error_text(kErrorAccessDenied));
    RegistryTree tree;
    RegistryValue value;
    std::uint32_t code = load(*files_, tree);
    // Any nonzero code from the tree lookup becomes the error.
    if (code == 0) code = tree.query_value(path_, name, value);
    if (code != 0) return fail(os_error_text(code));
    return value;
  }

  Result<void> delete_value(std::string_view name) override {
    if (access_ != KeyAccess::set_value) return fail(os_error_text(kErrorAccessDenied));
    return as_result(
        update(*files_, [&](RegistryTree& tree) { return tree.delete_value(path_, name); }));
  }

 private:
  std::shared_ptr<const RegistryHive::Files> files_;
  std::string path_;
  KeyAccess access_;
};

}  // namespace

RegistryHive::RegistryHive(fs::path folder) {
  auto files = std::make_shared<Files>();
  if (!folder.empty()) {
    files->hive = folder / "hive";
    files->next = folder / "hive.new";
    files->lock = folder / "hive.lock";
  }
  files->folder = std::move(folder);
  files_ = std::move(files);
}

fs::path RegistryHive::default_folder() {
  auto config = config_home_folder();
  // No home: every operation fails with code 3 rather than guess a folder.
  if (!config) return {};
  return *config / "kavrin-registry";
}

const fs::path& RegistryHive::folder() const { return files_->folder; }

// The key must exist when it is opened. The handle keeps the path as the tree records it, not
// subkey as given.
Result<std::unique_ptr<RegistryKey>> RegistryHive::open_key(std::string_view subkey,
                                                            KeyAccess access) {
  RegistryTree tree;
  if (std::uint32_t code = load(*files_, tree)) return fail(os_error_text(code));
  const RegistryTree::Key* key = tree.find_key(subkey);
  if (!key) return fail(os_error_text(kErrorFileNotFound));
  return std::unique_ptr<RegistryKey>(std::make_unique<HiveKey>(files_, key->path, access));
}

Result<void> RegistryHive::create_key(std::string_view path) {
  // The change always returns 0, so only load, folder, lock or store failures reach the caller.
  return as_result(update(*files_, [&](RegistryTree& tree) -> std::uint32_t {
    tree.add_key(path);
    return 0;
  }));
}

std::unique_ptr<CurrentUserRegistry> make_current_user_registry() {
  // With no config home the folder is empty, so every registry call fails with path not found.
  return std::make_unique<RegistryHive>(RegistryHive::default_folder());
}

}  // namespace kavrin::platform
