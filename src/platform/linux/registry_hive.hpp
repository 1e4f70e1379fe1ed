// The current user's registry on Linux: a file-backed hive in the user's
// configuration folder that keeps keys, value names, types and raw bytes.
// Every change is a locked read-modify-write of the whole file (flock on a lock
// file beside it) that replaces the file atomically, so concurrent processes
// lose nothing and readers never see half a file. A file that does not parse is
// an error (code 1009), never an empty hive.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/registry.hpp"

namespace kavrin::platform {

class RegistryHive final : public CurrentUserRegistry {
 public:
  // The hive lives in `folder` as "hive", with "hive.lock" beside it. The
  // folder is made (0700) on the first change; a missing file is a fresh hive.
  explicit RegistryHive(std::filesystem::path folder);

  // $XDG_CONFIG_HOME (when absolute) or ~/.config, then "kavrin-registry".
  static std::filesystem::path default_folder();

  Result<std::unique_ptr<RegistryKey>> open_key(std::string_view subkey, KeyAccess access) override;

  // Makes a key, as the Windows shell makes keys that this program only uses.
  // For set-up tools and tests; the program itself never creates keys.
  Result<void> create_key(std::string_view path);

  const std::filesystem::path& folder() const;

  struct Files;

 private:
  std::shared_ptr<const Files> files_;
};

}  // namespace kavrin::platform
