// The current user's proxy settings as Windows keeps them for Internet access,
// under HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Internet
// Settings: whether the proxy is on, the proxy server text and the addresses
// that bypass it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/registry.hpp"

namespace kavrin::platform {

inline constexpr std::string_view kInternetSettingsKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

struct InternetSettings {
  bool proxy_enable = false;   // ProxyEnable, a DWORD: any value but 0 is on
  std::string proxy_server;    // ProxyServer: "host:port", or "http=host:port;https=host:port"
  std::string proxy_override;  // ProxyOverride: ';' between entries, "<local>" for plain names

  friend bool operator==(const InternetSettings&, const InternetSettings&) = default;
};

// Reads the three values. A missing key or value, or a value of another type,
// reads as off or empty: the user then has no proxy.
InternetSettings read_internet_settings(CurrentUserRegistry& registry);

// The user's settings where the system keeps them apart from the environment:
// on Windows the Internet settings above; on Linux none, since the environment
// is the only source there.
std::optional<InternetSettings> system_internet_settings();

}  // namespace kavrin::platform
