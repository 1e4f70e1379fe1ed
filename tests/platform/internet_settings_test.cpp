// Reading the user's Internet settings from the registry, against the
// registry double; the Win32 test reads them from the real registry.
#include "platform/internet_settings.hpp"

#include <gtest/gtest.h>

#include "platform/fake/registry_fake.hpp"

namespace kavrin::platform {
namespace {

// Packs a value as the four little-endian bytes of a REG_DWORD. For 0x100 it gives {0x00, 0x01,
// 0x00, 0x00}, so the "any other number is on" case shows that the whole DWORD is tested for
// non-zero, not just its low byte.
std::vector<std::uint8_t> dword(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

TEST(InternetSettings, ReadsTheThreeValuesAndTakesAnythingElseAsNoProxy) {
  struct Value {
    std::string name;
    RegistryType type;
    std::vector<std::uint8_t> data;
  };
  // Each case lists the values put under the key and the expected settings: enabled flag, server
  // text and bypass text, in that order. A value of an unexpected type or size reads as absent, as
  // the binary and two-byte DWORD cases show.
  struct Case {
    std::string name;
    std::vector<Value> values;
    InternetSettings expected;
  } cases[] = {
      {"per scheme, with a bypass list",
       {{"ProxyEnable", RegistryType::dword, dword(1)},
        {"ProxyServer", RegistryType::sz, reg_sz_data("http=proxy.test:80;https=proxy.test:443")},
        {"ProxyOverride", RegistryType::sz, reg_sz_data("*.corp.test;<local>")}},
       {true, "http=proxy.test:80;https=proxy.test:443", "*.corp.test;<local>"}},
      {"switched off",
       {{"ProxyEnable", RegistryType::dword, dword(0)},
        {"ProxyServer", RegistryType::sz, reg_sz_data("proxy.test:3128")}},
       {false, "proxy.test:3128", ""}},
      {"any other number is on",
       {{"ProxyEnable", RegistryType::dword, dword(0x100)}},
       {true, "", ""}},
      {"an expandable text",
       {{"ProxyServer", RegistryType::expand_sz, reg_sz_data("proxy.test")}},
       {false, "proxy.test", ""}},
      {"values of other types",
       {{"ProxyEnable", RegistryType::binary, {1, 0, 0, 0}},
        {"ProxyServer", RegistryType::binary, reg_sz_data("proxy.test")},
        {"ProxyOverride", RegistryType::dword, dword(1)}},
       {false, "", ""}},
      {"a DWORD of the wrong size",
       {{"ProxyEnable", RegistryType::dword, {1, 0}}},
       {false, "", ""}},
      {"no values", {}, {false, "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRegistry registry;
    // The key is added even when there are no values, so "no values" tests an empty key while
    // without_key below tests a missing one. Both give the default settings.
    registry.add_key(kInternetSettingsKey);
    for (const Value& v : c.values) registry.put(kInternetSettingsKey, v.name, v.type, v.data);
    EXPECT_EQ(read_internet_settings(registry), c.expected);
  }
  FakeRegistry without_key;
  EXPECT_EQ(read_internet_settings(without_key), InternetSettings{});
}

TEST(InternetSettings, LinuxHasNoneApartFromTheEnvironment) {
  // On this build system_internet_settings gives std::nullopt, unlike the empty InternetSettings
  // that read_internet_settings returns for a missing key.
  EXPECT_EQ(system_internet_settings(), std::nullopt);
}

}  // namespace
}  // namespace kavrin::platform
