// The current user's registry (HKEY_CURRENT_USER), as far as the program uses
// it: open an existing key, set, query and delete values. Each call maps onto
// one Win32 call (RegOpenKeyExW, RegSetValueExW, RegQueryValueExW,
// RegDeleteValueW; closing the key is RegCloseKey). Failures carry the Windows
// error code as text: "The system cannot find the file specified. (os error 2)".
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace kavrin::platform {

// Value types as the registry numbers them; any other number is kept as is.
enum class RegistryType : std::uint32_t {
  none = 0,
  sz = 1,
  expand_sz = 2,
  binary = 3,
  dword = 4,
  multi_sz = 7,
  qword = 11,
};

// The rights a key is opened with: KEY_READ, or KEY_SET_VALUE alone (which
// allows setting and deleting values, not reading them).
enum class KeyAccess { read, set_value };

struct RegistryValue {
  RegistryType type = RegistryType::none;
  std::vector<std::uint8_t> data;

  friend bool operator==(const RegistryValue&, const RegistryValue&) = default;
};

// An open key. Destroying it closes it. Names are UTF-8 here, UTF-16 on Windows;
// key paths and value names compare without regard to letter case.
class RegistryKey {
 public:
  virtual ~RegistryKey() = default;

  // Creates or replaces the value `name` with `type` and the raw `data`.
  virtual Result<void> set_value(std::string_view name, RegistryType type,
                                 std::span<const std::uint8_t> data) = 0;
  // The value's type and raw bytes; code 2 when there is no such value.
  virtual Result<RegistryValue> query_value(std::string_view name) = 0;
  // Removes the value; code 2 when there is no such value.
  virtual Result<void> delete_value(std::string_view name) = 0;
};

class CurrentUserRegistry {
 public:
  virtual ~CurrentUserRegistry() = default;

  // Opens `subkey` (a path below HKEY_CURRENT_USER, parts joined by '\').
  // Code 2 when it does not exist: keys are never created here.
  virtual Result<std::unique_ptr<RegistryKey>> open_key(std::string_view subkey,
                                                        KeyAccess access) = 0;
};

// REG_SZ data for `text`: UTF-16LE with its terminating NUL, which the size
// counts. Bytes that are not UTF-8 become U+FFFD.
std::vector<std::uint8_t> reg_sz_data(std::string_view text);

// The UTF-8 text of REG_SZ data: UTF-16LE up to its first NUL (or its end); an
// unpaired surrogate becomes U+FFFD and an odd last byte is dropped.
std::string reg_sz_text(std::span<const std::uint8_t> data);

// The registry of the platform the program runs on (on Linux, the file-backed
// hive in the user's configuration folder).
std::unique_ptr<CurrentUserRegistry> make_current_user_registry();

}  // namespace kavrin::platform
