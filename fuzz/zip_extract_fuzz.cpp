// The updater's ZIP extraction on any bytes: nothing is written outside the
// fresh folder it extracts into, no link is created, and a found installer is a
// regular file at the folder's top level. Each run gets a new folder inside an
// otherwise empty box, so a write beside the folder shows as a stray entry.
#include <archive.h>
#include <archive_entry.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "main/plugins/updater/installer_launch.hpp"

namespace fs = std::filesystem;

namespace {

// A new, otherwise empty box per run, removed at its end.
fs::path make_box() {
  std::string name = (fs::temp_directory_path() / "kavrin-zip-fuzz-XXXXXX").string();
  FUZZ_CHECK(::mkdtemp(name.data()) != nullptr);
  return name;
}

// The entry names as the library lists them, read the same way the updater reads.
std::vector<std::string> entry_names(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> names;
  archive* reader = archive_read_new();
  archive_read_support_format_zip(reader);
  if (archive_read_open_memory(reader, data, size) == ARCHIVE_OK) {
    archive_entry* entry = nullptr;
    while (archive_read_next_header(reader, &entry) >= ARCHIVE_WARN) {
      if (const char* name = archive_entry_pathname(entry)) names.emplace_back(name);
      if (const char* link = archive_entry_symlink(entry)) names.emplace_back(link);
      if (const char* link = archive_entry_hardlink(entry)) names.emplace_back(link);
    }
  }
  archive_read_free(reader);
  return names;
}

bool inside(const fs::path& path, const fs::path& folder) {
  auto [end, _] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return end == folder.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path box = make_box();
  const fs::path folder = box / "out";
  std::error_code error;
  fs::create_directories(folder);

  // Places outside the folder that an entry names and that do not exist yet:
  // they must still not exist afterwards.
  std::vector<fs::path> outside;
  for (const std::string& name : entry_names(data, size)) {
    const fs::path target = (folder / name).lexically_normal();
    if (!inside(target, folder) && !fs::exists(fs::symlink_status(target, error))) {
      outside.push_back(target);
    }
  }

  auto installer = kavrin::updater::extract_installer({data, size}, folder);

  for (const fs::path& target : outside) {
    FUZZ_CHECK(!fs::exists(fs::symlink_status(target, error)));
  }
  std::size_t beside = 0;
  for (const auto& item : fs::directory_iterator(box)) beside += item.path() != folder;
  FUZZ_CHECK(beside == 0);
  for (auto it = fs::recursive_directory_iterator(folder, error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    const auto status = it->symlink_status(error);
    FUZZ_CHECK(!fs::is_symlink(status));
    FUZZ_CHECK(fs::is_regular_file(status) || fs::is_directory(status));
  }
  if (installer) {
    FUZZ_CHECK(installer->parent_path() == folder);
    FUZZ_CHECK(fs::is_regular_file(fs::symlink_status(*installer, error)));
  } else {
    FUZZ_CHECK(!installer.error().empty());
  }
  fs::remove_all(box, error);
  return 0;
}
