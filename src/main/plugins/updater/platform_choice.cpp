/*
 * Picks the package URL and signature for this build from a manifest. The lookup uses either an
 * explicit target key or a list of fallback keys built from target, arch and bundle type.
 */
#include "main/plugins/updater/platform_choice.hpp"

#include <array>

namespace kavrin::updater {

std::string bundle_type_name(std::string_view recorded) {
  static constexpr std::array<std::string_view, 5> names = {"deb", "rpm", "appimage", "msi",
                                                            "nsis"};
  // Only an exact, case-sensitive match counts, so "MSI" gives "unknown".
  for (std::string_view name : names)
    if (recorded == name) return std::string(name);
  return "unknown";
}

std::vector<std::string> fallback_platform_keys(const PlatformValues& platform) {
  // With the default values the keys are "windows-x86_64-nsis", then "windows-x86_64".
  const std::string base = platform.target + "-" + platform.arch;
  std::vector<std::string> keys;
  if (platform.bundle_type != "unknown") keys.push_back(base + "-" + platform.bundle_type);
  keys.push_back(base);
  return keys;
}

Result<ChosenPackage> choose_platform_entry(const UpdateManifest& manifest,
                                            const PlatformValues& platform) {
  if (!manifest.platforms) {
    // The manifest reader refuses a manifest without both of these.
    return ChosenPackage{manifest.url.value(), manifest.signature.value()};
  }
  const auto& entries = *manifest.platforms;

  // A given target is used as the whole key, with no fallback to arch or bundle type.
  if (platform.target_given) {
    const auto found = entries.find(platform.target);
    if (found == entries.end())
      return fail("the platform `" + platform.target +
                  "` was not found in the response `platforms` object");
    return ChosenPackage{found->second.url, found->second.signature};
  }

  const auto keys = fallback_platform_keys(platform);
  // The first key present wins, so a bundle-specific entry is preferred over the plain one.
  for (const auto& key : keys) {
    const auto found = entries.find(key);
    if (found != entries.end()) return ChosenPackage{found->second.url, found->second.signature};
  }
  // The tried keys are quoted and comma-separated, e.g. ["windows-x86_64-nsis", "windows-x86_64"].
  std::string list = "[";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) list += ", ";
    list += '"' + keys[i] + '"';
  }
  list += ']';
  return fail("None of the fallback platforms `" + list +
              "` were found in the response `platforms` object");
}

}  // namespace kavrin::updater
