// Autostart entries on Linux: a desktop entry per program in the user's XDG
// autostart folder, which the desktop session starts at logon. An entry only
// ever appears whole: it is written under a temporary name in the same folder,
// made private (0600), and renamed into place.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/autostart_entries.hpp"

namespace kavrin::platform {

class XdgAutostartEntries final : public AutostartEntries {
 public:
  // Entries live in `folder`, which a write makes (0700, with any missing
  // parents) when it is not there. With an empty folder every call fails.
  explicit XdgAutostartEntries(std::filesystem::path folder);

  // The configuration folder's "autostart" folder; empty when there is no home.
  static std::filesystem::path default_folder();

  Result<void> write_entry(const AutostartEntry& entry) override;
  Result<void> remove_entry(std::string_view identifier) override;

  // `identifier`.desktop in the folder.
  std::filesystem::path entry_path(std::string_view identifier) const;

 private:
  std::filesystem::path folder_;
};

// The desktop file of `entry`: an application named by the entry's name whose
// Exec value starts the program with the arguments.
std::string desktop_entry_text(const AutostartEntry& entry);

// The Exec value, as it stands in the file: each argument put in double
// quotes when it holds a reserved character (with `"`, `` ` ``, `$` and `\`
// escaped inside them), `%` doubled, and then the string escapes applied.
std::string desktop_exec_value(std::string_view program, const std::vector<std::string>& arguments);

}  // namespace kavrin::platform
