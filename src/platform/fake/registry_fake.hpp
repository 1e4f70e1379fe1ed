// A registry in memory for unit tests: starts as a fresh profile (the Run key
// only), records every call, and can be told to fail a call with a Windows
// error code. Thread-safe; it must outlive the keys it hands out.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry.hpp"
#include "platform/registry_tree.hpp"

namespace kavrin::platform {

class FakeRegistry final : public CurrentUserRegistry {
 public:
  enum class Op { open, set_value, query_value, delete_value };

  struct Call {
    Op op;
    std::string key;
    std::string value_name;  // empty for open
    KeyAccess access;        // the rights the key was opened with

    friend bool operator==(const Call&, const Call&) = default;
  };

  explicit FakeRegistry(RegistryTree tree = RegistryTree::fresh()) : tree_(std::move(tree)) {}

  Result<std::unique_ptr<RegistryKey>> open_key(std::string_view subkey, KeyAccess access) override;

  // Arranging and inspecting the registry, bypassing rights and failures.
  void add_key(std::string_view path);
  void put(std::string_view key, std::string_view name, RegistryType type,
           std::vector<std::uint8_t> data);
  bool has_key(std::string_view path) const;
  std::optional<RegistryValue> value(std::string_view key, std::string_view name) const;

  // Every later `op` on `key` (any key when empty) fails with `code`.
  void fail(Op op, std::string_view key, std::uint32_t code);
  void clear_failures();

  std::vector<Call> calls() const;

 private:
  class Key;
  struct Failure {
    Op op;
    std::string key;
    std::uint32_t code;
  };

  // 0, or the code a call must fail with; records the call.
  std::uint32_t enter(const Call& call);

  mutable std::mutex mutex_;
  RegistryTree tree_;
  std::vector<Failure> failures_;
  std::vector<Call> calls_;
};

}  // namespace kavrin::platform
