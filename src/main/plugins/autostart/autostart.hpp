// Starting the program when the user logs on: a value under the current
// user's Run key, and its approval under the shell's StartupApproved key,
// both named by the entry name. Where the session does not start the Run
// value itself (Linux), an autostart entry of the platform goes with it:
// written with it, removed with it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/autostart_entries.hpp"
#include "platform/registry.hpp"

namespace kavrin {

inline constexpr std::string_view kAutostartRunKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::string_view kAutostartApprovedKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

// The value the shell itself writes for an entry the user has left switched on.
inline constexpr std::array<std::uint8_t, 12> kStartupApprovedEnabled = {0x02};

// Fixed once when the plug-in is set up.
struct AutostartState {
  std::string identifier;                     // names the platform's entry
  std::string entry_name;                     // the product name
  std::string program_path;                   // the running executable
  std::vector<std::string> launch_arguments;  // none in this program
};

AutostartState autostart_state(std::string identifier, std::string entry_name,
                               std::string program_path,
                               std::vector<std::string> launch_arguments = {});

// The Run value's text: the program path, one blank, the arguments joined by
// blanks. A path with a blank in it is put in double quotes, since Windows
// would otherwise try to run each blank-cut prefix of it as a program.
std::string run_value_text(const AutostartState& state);

// Whether StartupApproved data leaves the entry on: data under 8 bytes, or
// whose last 8 bytes are all zero.
bool startup_approved(std::span<const std::uint8_t> data);

// The platform's entry for `state`: the program with its arguments, under the
// identifier, named by the entry name.
platform::AutostartEntry autostart_entry(const AutostartState& state);

// Writes the Run value and the platform's entry, then the StartupApproved
// value if that key exists. A failure after the Run value was written leaves
// what was written in place.
Result<void> autostart_enable(platform::CurrentUserRegistry& registry,
                              platform::AutostartEntries& entries, const AutostartState& state);

// Deletes the Run value (code 2 when there is none), then the platform's
// entry; leaves the approval alone.
Result<void> autostart_disable(platform::CurrentUserRegistry& registry,
                               platform::AutostartEntries& entries, const AutostartState& state);

// True when a text-typed Run value exists and the entry is approved. Fails
// only when the Run key cannot be opened.
Result<bool> autostart_is_enabled(platform::CurrentUserRegistry& registry,
                                  const AutostartState& state);

}  // namespace kavrin
