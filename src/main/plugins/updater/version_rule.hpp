// Whether an announced release counts as newer than the running one.
#pragma once

#include "base/semver.hpp"

namespace kavrin::updater {

// Precedence with the build-metadata tie-break ("1.5.0+2" is newer than
// "1.5.0"); with `allow_downgrades`, any difference at all counts.
inline bool counts_as_newer(const SemVer& announced, const SemVer& running, bool allow_downgrades) {
  return allow_downgrades ? announced != running : announced > running;
}

}  // namespace kavrin::updater
