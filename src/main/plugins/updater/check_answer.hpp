// The answer of an update check that offers a release.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "base/semver.hpp"
#include "main/plugins/updater/manifest.hpp"

namespace kavrin::updater {

// {"rid", "currentVersion", "version", "date", "body", "rawJson"} in this
// order; "date" is pub_date re-written in canonical RFC 3339 form (or null),
// and a date that cannot be written fails with "Failed to format date".
Result<nlohmann::ordered_json> check_answer(std::uint32_t rid, const SemVer& running,
                                            const UpdateManifest& manifest);

}  // namespace kavrin::updater
