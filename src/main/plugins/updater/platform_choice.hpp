// Which entry of a manifest's "platforms" this build downloads.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "base/url.hpp"
#include "main/plugins/updater/manifest.hpp"

namespace kavrin::updater {

// The platform values that endpoint addresses and manifest keys use.
struct PlatformValues {
  std::string target = "windows";
  bool target_given = false;  // the check's "target" option replaced it
  std::string arch = "x86_64";
  std::string bundle_type = "nsis";  // see bundle_type_name
};

// The installer kind a build was packaged as: "deb", "rpm", "appimage",
// "msi", "nsis", or "unknown" for anything else.
std::string bundle_type_name(std::string_view recorded);

// Keys tried without a "target" option: target-arch-bundle (left out for an
// "unknown" bundle type), then target-arch.
std::vector<std::string> fallback_platform_keys(const PlatformValues& platform);

struct ChosenPackage {
  Url url;
  std::string signature;
};

// Without "platforms", the top-level url and signature. Refusals:
// "the platform `<target>` was not found in the response `platforms` object"
// (a given target is looked up alone) and "None of the fallback platforms
// `["a", "b"]` were found in the response `platforms` object".
Result<ChosenPackage> choose_platform_entry(const UpdateManifest& manifest,
                                            const PlatformValues& platform);

}  // namespace kavrin::updater
