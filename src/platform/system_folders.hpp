// The folders and the system location the program asks the system for.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kavrin::platform {

// The user's folder for temporary files (GetTempPathW); none when unknown.
std::optional<std::filesystem::path> temporary_folder();

// The user's local application data folder (the known folder
// {F1B32785-6FBA-4FCF-9D55-7B8E7F157091}, SHGetKnownFolderPath); none when it
// cannot be resolved.
std::optional<std::filesystem::path> local_app_data_folder();

// The user's configuration folder by the XDG rule: $XDG_CONFIG_HOME, else
// .config in the home folder (from HOME, else the user database). None when no
// home folder is known, and always none on Windows, which has no such folder.
std::optional<std::filesystem::path> config_home_folder();

// The user's folders that Windows names as known folders.
enum class KnownFolder {
  roaming_app_data,
  local_app_data,
  profile,
  desktop,
  documents,
  downloads,
  music,
  pictures,
  videos,
  public_folder,
  templates,
  fonts,
};

// A known folder (SHGetKnownFolderPath); none when it cannot be resolved, and
// always none on a system without known folders (Linux: the XDG rules apply).
std::optional<std::filesystem::path> known_folder(KnownFolder folder);

// The environment variable SYSTEMROOT as UTF-8, when it is set and valid
// Unicode.
std::optional<std::string> system_root();

// The system folder as UTF-8 (GetSystemDirectoryW, which no variable of the
// environment moves); always none on Linux, which has no such folder.
std::optional<std::string> system_folder();

}  // namespace kavrin::platform
