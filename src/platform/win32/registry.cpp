// The current user's registry: each operation is the one Win32 call named in
// platform/registry.hpp, and a failure carries the system's text for its code.
#include "platform/registry.hpp"

#include <windows.h>

#include "platform/win32/wide_text.hpp"

namespace kavrin::platform {
namespace {

using win32::system_error_text;
using win32::widen;

// Owns one open HKEY and closes it when destroyed; copying is deleted so the key is closed once.
class Win32RegistryKey final : public RegistryKey {
 public:
  explicit Win32RegistryKey(HKEY key) : key_(key) {}
  Win32RegistryKey(const Win32RegistryKey&) = delete;
  Win32RegistryKey& operator=(const Win32RegistryKey&) = delete;
  ~Win32RegistryKey() override { RegCloseKey(key_); }

  Result<void> set_value(std::string_view name, RegistryType type,
                         std::span<const std::uint8_t> data) override {
    // The type is passed straight through as a DWORD, so RegistryType values must equal the
    // registry's type codes.
    LSTATUS status = RegSetValueExW(key_, widen(name).c_str(), 0, static_cast<DWORD>(type),
                                    data.data(), static_cast<DWORD>(data.size()));
    if (status != ERROR_SUCCESS) return fail(system_error_text(static_cast<DWORD>(status)));
    return {};
  }

  Result<RegistryValue> query_value(std::string_view name) override {
    const std::wstring wide_name = widen(name);
    RegistryValue value;
    DWORD type = 0;
    DWORD size = 0;
    // This call passes no buffer; it only reports the value's type and size.
    LSTATUS status = RegQueryValueExW(key_, wide_name.c_str(), nullptr, &type, nullptr, &size);
    // The value may grow between the two calls; ask again with the new size.
    while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
      value.data.resize(size);
      status = RegQueryValueExW(key_, wide_name.c_str(), nullptr, &type, value.data.data(), &size);
      if (status == ERROR_SUCCESS) {
        // The buffer is trimmed to the size actually read, which may be smaller than requested.
        value.data.resize(size);
        value.type = static_cast<RegistryType>(type);
        return value;
      }
    }
    return fail(system_error_text(static_cast<DWORD>(status)));
  }

  Result<void> delete_value(std::string_view name) override {
    // A value that does not exist is reported as a failure.
    LSTATUS status = RegDeleteValueW(key_, widen(name).c_str());
    if (status != ERROR_SUCCESS) return fail(system_error_text(static_cast<DWORD>(status)));
    return {};
  }

 private:
  HKEY key_;
};

class Win32CurrentUserRegistry final : public CurrentUserRegistry {
 public:
  Result<std::unique_ptr<RegistryKey>> open_key(std::string_view subkey,
                                                KeyAccess access) override {
    HKEY key = nullptr;
    // Any access other than read gets only KEY_SET_VALUE, which allows set_value and delete_value
    // but not query_value.
    REGSAM rights = access == KeyAccess::read ? KEY_READ : KEY_SET_VALUE;
    // Only an existing subkey opens; nothing is created.
    LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, widen(subkey).c_str(), 0, rights, &key);
    if (status != ERROR_SUCCESS) return fail(system_error_text(static_cast<DWORD>(status)));
    return std::unique_ptr<RegistryKey>(std::make_unique<Win32RegistryKey>(key));
  }
};

}  // namespace

std::unique_ptr<CurrentUserRegistry> make_current_user_registry() {
  return std::make_unique<Win32CurrentUserRegistry>();
}

}  // namespace kavrin::platform
