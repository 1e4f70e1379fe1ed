// The web view's browser options as text: the switches of the browser
// process, the proxy address and the UI language.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/url.hpp"
#include "context/window_settings.hpp"

namespace kavrin {

inline constexpr std::string_view default_browser_features =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";
inline constexpr std::string_view autoplay_switch = " --autoplay-policy=no-user-gesture-required";

// "http://host:port" or "socks5://host:port" (port empty when the URL has
// none); another scheme fails.
Result<std::string> proxy_server_address(const Url& proxy);

// The window's "additionalBrowserArgs" alone when set; otherwise the feature
// switch, the autoplay switch and, with a proxy, " --proxy-server=" and its
// address.
Result<std::string> browser_arguments(const WindowSettings& window);

// A locale name ("de_DE.UTF-8", "pt_BR@euro", "C") as a language tag
// ("de-DE"), at most 32 characters; empty for the C and POSIX locales.
std::string ui_language_from_locale(std::string_view locale);

}  // namespace kavrin
