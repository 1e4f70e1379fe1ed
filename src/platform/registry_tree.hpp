// The keys and values of a registry held in memory: the model behind the
// file-backed hive and the test double. Lookups ignore ASCII letter case, as
// the registry does; names keep the case they were first written with.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.hpp"

namespace kavrin::platform {

inline constexpr std::string_view kRunKeyPath = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

struct RegistryTree {
  struct Value {
    std::string name;
    RegistryValue value;
  };
  struct Key {
    std::string path;
    std::vector<Value> values;
  };

  std::vector<Key> keys;

  // What a fresh user profile holds of the keys this program touches: the
  // Run key, and no StartupApproved key until the shell makes one.
  static RegistryTree fresh();

  Key* find_key(std::string_view path);
  const Key* find_key(std::string_view path) const;
  // Adds the key when it is not there yet.
  void add_key(std::string_view path);

  // Each returns 0 or a Windows error code.
  std::uint32_t set_value(std::string_view path, std::string_view name, RegistryType type,
                          std::span<const std::uint8_t> data);
  std::uint32_t query_value(std::string_view path, std::string_view name, RegistryValue& out) const;
  std::uint32_t delete_value(std::string_view path, std::string_view name);
};

bool registry_names_equal(std::string_view a, std::string_view b);

}  // namespace kavrin::platform
