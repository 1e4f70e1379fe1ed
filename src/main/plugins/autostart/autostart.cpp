/*
 * Reads and writes the logon-start registration: a Run value holding the program path and
 * arguments, the platform's entry, and a StartupApproved value. Enable and disable open the Run
 * key, close it before the next store and stop at the first failure. is_enabled reads the Run
 * value and the approval independently, and only the Run key failing to open can fail it.
 */
#include "main/plugins/autostart/autostart.hpp"

#include <algorithm>

namespace kavrin {

using platform::KeyAccess;
using platform::RegistryType;

AutostartState autostart_state(std::string identifier, std::string entry_name,
                               std::string program_path,
                               std::vector<std::string> launch_arguments) {
  return AutostartState{std::move(identifier), std::move(entry_name), std::move(program_path),
                        std::move(launch_arguments)};
}

platform::AutostartEntry autostart_entry(const AutostartState& state) {
  return {state.identifier, state.entry_name, state.program_path, state.launch_arguments};
}

std::string run_value_text(const AutostartState& state) {
  const std::string& path = state.program_path;
  // Example: path "/opt/k app/k" with arguments {"--min", "-x"} gives "\"/opt/k app/k\" --min -x";
  // with no arguments the text still ends in one blank.
  std::string text = path.find_first_of(" \t") == std::string::npos ? path : '"' + path + '"';
  text += ' ';
  for (std::size_t i = 0; i < state.launch_arguments.size(); ++i) {
    if (i > 0) text += ' ';
    text += state.launch_arguments[i];
  }
  return text;
}

bool startup_approved(std::span<const std::uint8_t> data) {
  // Data too short to hold the checked tail counts as approved. Twelve bytes ending in eight zeros
  // also approve; any nonzero byte among the last eight does not.
  if (data.size() < 8) return true;
  auto last = data.last(8);
  return std::all_of(last.begin(), last.end(), [](std::uint8_t b) { return b == 0; });
}

Result<void> autostart_enable(platform::CurrentUserRegistry& registry,
                              platform::AutostartEntries& entries, const AutostartState& state) {
  auto run = registry.open_key(kAutostartRunKey, KeyAccess::set_value);
  if (!run) return std::move(run).take_error();
  const auto text = platform::reg_sz_data(run_value_text(state));
  if (auto written = (*run)->set_value(state.entry_name, RegistryType::sz, text); !written) {
    return written;
  }
  // Closes the Run key before the platform entry and the approval key are touched.
  run->reset();
  if (auto written = entries.write_entry(autostart_entry(state)); !written) return written;
  // Only the shell makes this key; without it there is nothing to approve.
  auto approved = registry.open_key(kAutostartApprovedKey, KeyAccess::set_value);
  // Any failure to open the approval key, not only its absence, ends in success.
  if (!approved) return {};
  return (*approved)->set_value(state.entry_name, RegistryType::binary, kStartupApprovedEnabled);
}

Result<void> autostart_disable(platform::CurrentUserRegistry& registry,
                               platform::AutostartEntries& entries, const AutostartState& state) {
  auto run = registry.open_key(kAutostartRunKey, KeyAccess::set_value);
  if (!run) return std::move(run).take_error();
  // A failed delete returns before the platform entry is removed, so with no Run value the entry
  // stays.
  if (auto deleted = (*run)->delete_value(state.entry_name); !deleted) return deleted;
  run->reset();
  return entries.remove_entry(state.identifier);
}

Result<bool> autostart_is_enabled(platform::CurrentUserRegistry& registry,
                                  const AutostartState& state) {
  auto run = registry.open_key(kAutostartRunKey, KeyAccess::read);
  if (!run) return std::move(run).take_error();
  bool present = false;
  // Only string-typed values count; a value of that name with another type reads as absent.
  if (auto value = (*run)->query_value(state.entry_name)) {
    present = value->type == RegistryType::sz || value->type == RegistryType::expand_sz ||
              value->type == RegistryType::multi_sz;
  }
  run->reset();  // close the Run key before the next one, as each step closes its own

  // No approval key or no value under it leaves the entry approved.
  bool approved = true;
  if (auto key = registry.open_key(kAutostartApprovedKey, KeyAccess::read)) {
    if (auto value = (*key)->query_value(state.entry_name))
      approved = startup_approved(value->data);
  }
  return present && approved;
}

}  // namespace kavrin
