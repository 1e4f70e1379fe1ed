// What the desktop session starts when the user logs on, beside the Run value
// of the registry. On Linux no session reads the registry hive, so it is an
// XDG autostart entry; on Windows the shell starts the Run value itself, and
// there is nothing more to write.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace kavrin::platform {

struct AutostartEntry {
  std::string identifier;  // names the entry (the application identifier)
  std::string name;        // what the session shows for it
  std::string program;     // the full path of the program to start
  std::vector<std::string> arguments;

  friend bool operator==(const AutostartEntry&, const AutostartEntry&) = default;
};

// Each call stands alone, so calls from several threads may overlap; the
// last one to finish decides what stays.
class AutostartEntries {
 public:
  virtual ~AutostartEntries() = default;

  // Writes `entry`, replacing any earlier one of the same identifier. The
  // error is the system's text.
  virtual Result<void> write_entry(const AutostartEntry& entry) = 0;

  // Removes the entry named `identifier`; none being there is no error.
  virtual Result<void> remove_entry(std::string_view identifier) = 0;
};

// The entries of the platform the program runs on: on Linux, in
// $XDG_CONFIG_HOME/autostart; on Windows, nothing.
std::unique_ptr<AutostartEntries> make_autostart_entries();

}  // namespace kavrin::platform
