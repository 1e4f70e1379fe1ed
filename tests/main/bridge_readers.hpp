// What tests read back of the bridge: a scheme answer's headers and body as
// text, and the names in a plug-in list in their order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/http_header.hpp"
#include "main/app/bridge/plugin.hpp"
#include "main/app/bridge/scheme_transport.hpp"

namespace kavrin::testing {

// The first header of that name (names compare without regard to case).
inline const std::string* response_header(const platform::WebResponse& response,
                                          std::string_view name) {
  return find_header(response.headers, name);
}

inline std::string body_text(const platform::WebResponse& response) {
  return std::string(response.body.begin(), response.body.end());
}

inline std::vector<std::string> plugin_names(const PluginList& plugins) {
  std::vector<std::string> names;
  plugins.for_each([&names](const Plugin& plugin) { names.push_back(plugin.name); });
  return names;
}

}  // namespace kavrin::testing
