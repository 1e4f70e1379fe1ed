/*
 * Serves registry keys from an in-memory RegistryTree. Each operation first goes through enter(),
 * which logs the call and looks up any arranged failure code. It then checks the key's access and
 * finally asks the tree, and the first nonzero code becomes the error text through os_error_text.
 * Keys hold a reference to their FakeRegistry and their path, so every operation reaches the
 * shared tree under the owner's mutex.
 */
#include "platform/fake/registry_fake.hpp"

#include "platform/os_error.hpp"

namespace kavrin::platform {

class FakeRegistry::Key final : public RegistryKey {
 public:
  Key(FakeRegistry& owner, std::string path, KeyAccess access)
      : owner_(owner), path_(std::move(path)), access_(access) {}

  Result<void> set_value(std::string_view name, RegistryType type,
                         std::span<const std::uint8_t> data) override {
    std::uint32_t code = owner_.enter({Op::set_value, path_, std::string(name), access_});
    // enter() locks and unlocks the mutex on its own, so the lock here is taken only afterwards.
    // An arranged failure takes precedence over both the access check and the tree.
    std::lock_guard lock(owner_.mutex_);
    // Only a key opened with KeyAccess::set_value may set a value; any other access gives access
    // denied.
    if (code == 0 && access_ != KeyAccess::set_value) code = kErrorAccessDenied;
    if (code == 0) code = owner_.tree_.set_value(path_, name, type, data);
    if (code != 0) return kavrin::fail(os_error_text(code));
    return {};
  }

  Result<RegistryValue> query_value(std::string_view name) override {
    std::uint32_t code = owner_.enter({Op::query_value, path_, std::string(name), access_});
    std::lock_guard lock(owner_.mutex_);
    RegistryValue value;
    // Querying needs exactly KeyAccess::read, so a key opened for set_value cannot read.
    if (code == 0 && access_ != KeyAccess::read) code = kErrorAccessDenied;
    if (code == 0) code = owner_.tree_.query_value(path_, name, value);
    if (code != 0) return kavrin::fail(os_error_text(code));
    return value;
  }

  Result<void> delete_value(std::string_view name) override {
    std::uint32_t code = owner_.enter({Op::delete_value, path_, std::string(name), access_});
    std::lock_guard lock(owner_.mutex_);
    if (code == 0 && access_ != KeyAccess::set_value) code = kErrorAccessDenied;
    if (code == 0) code = owner_.tree_.delete_value(path_, name);
    if (code != 0) return kavrin::fail(os_error_text(code));
    return {};
  }

 private:
  FakeRegistry& owner_;
  std::string path_;
  KeyAccess access_;
};

std::uint32_t FakeRegistry::enter(const Call& call) {
  std::lock_guard lock(mutex_);
  calls_.push_back(call);
  for (const Failure& f : failures_) {
    // Failures are checked in the order they were added, and the first match decides. An empty key
    // matches every key; other keys compare through registry_names_equal.
    if (f.op == call.op && (f.key.empty() || registry_names_equal(f.key, call.key))) return f.code;
  }
  return 0;
}

Result<std::unique_ptr<RegistryKey>> FakeRegistry::open_key(std::string_view subkey,
                                                            KeyAccess access) {
  std::uint32_t code = enter({Op::open, std::string(subkey), {}, access});
  std::lock_guard lock(mutex_);
  const RegistryTree::Key* key = tree_.find_key(subkey);
  // An arranged failure is reported even when the key exists. Otherwise a missing key gives
  // kErrorFileNotFound.
  if (code == 0 && !key) code = kErrorFileNotFound;
  if (code != 0) return kavrin::fail(os_error_text(code));
  // The key keeps the tree's own spelling of the path (key->path) rather than the subkey as asked,
  // so its later calls log that spelling.
  return std::unique_ptr<RegistryKey>(std::make_unique<Key>(*this, key->path, access));
}

void FakeRegistry::add_key(std::string_view path) {
  std::lock_guard lock(mutex_);
  tree_.add_key(path);
}

void FakeRegistry::put(std::string_view key, std::string_view name, RegistryType type,
                       std::vector<std::uint8_t> data) {
  std::lock_guard lock(mutex_);
  // Creates the key when it is missing and ignores the tree's result code, bypassing both rights
  // and failures.
  tree_.add_key(key);
  (void)tree_.set_value(key, name, type, data);
}

bool FakeRegistry::has_key(std::string_view path) const {
  std::lock_guard lock(mutex_);
  return tree_.find_key(path) != nullptr;
}

std::optional<RegistryValue> FakeRegistry::value(std::string_view key,
                                                 std::string_view name) const {
  std::lock_guard lock(mutex_);
  RegistryValue value;
  // Any nonzero code from the tree, such as for a missing key or value, shows as no value.
  if (tree_.query_value(key, name, value) != 0) return std::nullopt;
  return value;
}

void FakeRegistry::fail(Op op, std::string_view key, std::uint32_t code) {
  std::lock_guard lock(mutex_);
  failures_.push_back({op, std::string(key), code});
}

void FakeRegistry::clear_failures() {
  std::lock_guard lock(mutex_);
  failures_.clear();
}

std::vector<FakeRegistry::Call> FakeRegistry::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

}  // namespace kavrin::platform
