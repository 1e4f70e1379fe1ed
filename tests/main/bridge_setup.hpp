// What every in-process bridge of the tests and fuzz targets starts from: the
// invoke key, the service's origin, grants for the window "main" from both the
// local page and the service, and the bridge's settings.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "context/grant_table.hpp"
#include "main/app/bridge/bridge.hpp"

namespace kavrin::testing {

inline constexpr const char* test_key = "0123456789abcdefghij";
inline constexpr const char* service_origin = "https://app.kavrin.example";

inline GrantTable make_test_grants(const std::vector<std::string>& commands) {
  GrantTable table;
  auto origin = compile_origin_pattern(std::string(service_origin) + "/*");
  for (const std::string& command : commands) {
    GrantList list;
    list.push_back(std::make_shared<Grant>(
        Grant{std::nullopt, {*compile_window_pattern("main")}, {}, LocalContext{}}));
    if (origin)
      list.push_back(std::make_shared<Grant>(
          Grant{std::nullopt, {*compile_window_pattern("main")}, {}, RemoteContext{*origin}}));
    (void)insert_grant(table, command, std::move(list));
  }
  return table;
}

inline BridgeSettings test_bridge_settings() {
  BridgeSettings s;
  s.invoke_key = test_key;
  s.platform = Platform::linux;
  s.frontend = *parse_url(std::string(service_origin) + "/");
  s.scheme_names = {"ipc"};
  return s;
}

}  // namespace kavrin::testing
