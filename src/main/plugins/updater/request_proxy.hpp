// Which proxy a request of the updater goes through, as the proxy text that
// libcurl takes: the given "proxy" option, or the user's Internet settings.
#pragma once

#include <optional>
#include <string>

#include "base/url.hpp"
#include "platform/internet_settings.hpp"

namespace kavrin::updater {

// The proxy's address with its port always written out. The URL parser drops
// a scheme's default port, and libcurl reaches a proxy without a port on 1080
// whatever its scheme; only the socks schemes default to 1080, an http proxy
// to 80 and an https proxy to 443. None for a scheme that is no proxy scheme,
// or without a host.
std::optional<std::string> proxy_address(Url proxy);

// The proxy that `settings` give for `target`, or none for a direct request:
// the proxy is off, names no server for the target's scheme, or the target's
// host is on the bypass list.
std::optional<std::string> internet_settings_proxy(const platform::InternetSettings& settings,
                                                   const Url& target);

}  // namespace kavrin::updater
