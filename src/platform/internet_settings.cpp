/*
 * Reads the current user's proxy values from the registry, turning a missing key, a missing value
 * or a value of the wrong type into off or empty through two small readers.
 */
#include "platform/internet_settings.hpp"

namespace kavrin::platform {
namespace {

// Takes REG_SZ or REG_EXPAND_SZ text; any other type gives an empty string.
std::string text_value(RegistryKey& key, std::string_view name) {
  auto value = key.query_value(name);
  if (!value || (value->type != RegistryType::sz && value->type != RegistryType::expand_sz))
    return {};
  return reg_sz_text(value->data);
}

bool dword_on(RegistryKey& key, std::string_view name) {
  auto value = key.query_value(name);
  // Only a 4-byte DWORD counts. Any nonzero byte means on, so bytes 00 01 00 00 read as on.
  if (!value || value->type != RegistryType::dword || value->data.size() != 4) return false;
  for (std::uint8_t byte : value->data)
    if (byte != 0) return true;
  return false;
}

}  // namespace

InternetSettings read_internet_settings(CurrentUserRegistry& registry) {
  InternetSettings settings;
  auto key = registry.open_key(kInternetSettingsKey, KeyAccess::read);
  // Without the key, the defaults stand: proxy off, server and override empty.
  if (!key) return settings;
  settings.proxy_enable = dword_on(**key, "ProxyEnable");
  settings.proxy_server = text_value(**key, "ProxyServer");
  settings.proxy_override = text_value(**key, "ProxyOverride");
  return settings;
}

}  // namespace kavrin::platform
