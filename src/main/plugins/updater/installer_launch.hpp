// The last step of an update: write the verified package's installer to a
// fresh temporary folder, run the pre-exit clean-up, start the installer with
// its command line and end the process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "main/app/process_end.hpp"
#include "main/plugins/updater/update_record.hpp"
#include "platform/process.hpp"

namespace kavrin::updater {

enum class PackageKind { zip, nsis, msi };

// By the first bytes: ZIP, then "MZ" (NSIS), then the MSI compound-file
// header; anything else is "invalid updater binary format".
Result<PackageKind> package_kind(std::span<const std::uint8_t> bytes);

// product + "-" + version + "-updater-" + six random letters and digits,
// created 0700 in `temp`, retried on a name that exists (65,536 tries).
Result<std::filesystem::path> create_updater_folder(const std::filesystem::path& temp,
                                                    std::string_view product,
                                                    std::string_view version);

// Extracts a ZIP archive into `folder`, refusing absolute names, ".." and
// links, and gives the first top-level ".exe" or ".msi" in listing order.
Result<std::filesystem::path> extract_installer(std::span<const std::uint8_t> zip,
                                                const std::filesystem::path& folder);

// A relaunch argument for an NSIS installer, by the Windows command-line rules.
std::string nsis_quote(std::string_view argument);
// A relaunch argument inside msiexec's LAUNCHAPPARGS property.
std::string msi_escape(std::string_view argument);

struct InstallerCommand {
  std::string program;
  std::vector<std::string> arguments;

  friend bool operator==(const InstallerCommand&, const InstallerCommand&) = default;
};

InstallerCommand nsis_command(const std::string& installer, const Update& update);
// `system_root`: SYSTEMROOT when it is set and valid Unicode; without it
// msiexec is taken from `system_folder` (GetSystemDirectoryW), and only a
// system with neither gets the bare name.
InstallerCommand msi_command(const std::string& package, const Update& update,
                             const std::optional<std::string>& system_root,
                             const std::optional<std::string>& system_folder);

struct LaunchEnvironment {
  std::filesystem::path temp_folder;
  platform::ProcessLauncher* launcher = nullptr;
  std::optional<std::string> system_root;
  std::optional<std::string> system_folder;
  ProcessEnd end_process;  // ends the process after a launch
};

// Returns only on failure (or when `end_process` returns, as in tests).
Result<void> launch_installer(const Update& update, std::span<const std::uint8_t> package,
                              const LaunchEnvironment& environment);

}  // namespace kavrin::updater
