// The update check: walk the configured endpoints for a release manifest, pick
// this platform's entry and decide whether the release counts as newer.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "base/semver.hpp"
#include "base/url.hpp"
#include "context/updater_settings.hpp"
#include "main/plugins/updater/http_client.hpp"
#include "main/plugins/updater/manifest.hpp"
#include "main/plugins/updater/platform_choice.hpp"
#include "main/plugins/updater/update_record.hpp"

namespace kavrin::updater {

// What the updater knows from the application once it is set up.
struct UpdaterConfig {
  UpdaterSettings settings;
  SemVer running;
  std::string product_name;
  PlatformValues platform;
  std::vector<std::string> launch_arguments;  // program path first
  std::function<void()> pre_exit_hook;
  std::string extra_ca_file;  // tests only, see HttpClientOptions
  // The user's proxy settings besides the environment, see HttpClientOptions.
  std::function<std::optional<platform::InternetSettings>()> internet_settings;
};

// The options of one check, already read and validated.
struct CheckOptions {
  HeaderList headers;
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<Url> proxy;
  std::optional<std::string> target;
};

struct OfferedUpdate {
  Update update;
  UpdateManifest manifest;
};

// The folder that holds the running executable, where an update's package
// would be extracted; `executable` is the platform's answer for its path.
Result<std::filesystem::path> package_extract_folder(const Result<std::string>& executable);

// Nothing when no update is offered (a 204, or a release that is not newer);
// otherwise the record to keep and the manifest it came from.
Result<std::optional<OfferedUpdate>> check_for_update(const UpdaterConfig& config,
                                                      const CheckOptions& options);

}  // namespace kavrin::updater
