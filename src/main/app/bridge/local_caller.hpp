// Whether a call comes from one of the program's own pages: the first step of
// the access check, which grants local and remote callers differently.
#pragma once

#include "base/url.hpp"
#include "main/app/bridge/bridge.hpp"

namespace kavrin {

// True for the asset host, the front-end location's scheme, host and port,
// and the ".localhost" hosts of the registered schemes (on Linux also their
// "<scheme>://localhost" form).
bool is_local_caller(const BridgeSettings& settings, const Url& url);

}  // namespace kavrin
