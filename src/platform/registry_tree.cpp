/*
 * Holds an in-memory registry as a flat list of keys, each with a list of named values. Key paths
 * and value names are matched with registry_names_equal, which ignores ASCII letter case only. A
 * key must exist, through fresh or add_key, before values can be set under it. Each value call
 * looks up the key first and returns kErrorKeyDeleted when it is absent. Query and delete then
 * return kErrorFileNotFound for a missing value name.
 */
#include "platform/registry_tree.hpp"

#include <algorithm>

#include "platform/os_error.hpp"

namespace kavrin::platform {

namespace {

// Only a to z are folded, so any other byte, including each byte of a multibyte UTF-8 character,
// must match exactly.
char fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A template so that it serves both a mutable key and the const key that query_value sees,
// yielding an iterator of matching constness.
template <class Values>
auto find_value(Values& values, std::string_view name) {
  return std::find_if(values.begin(), values.end(),
                      [&](const auto& v) { return registry_names_equal(v.name, name); });
}

}  // namespace

bool registry_names_equal(std::string_view a, std::string_view b) {
  // Sizes are compared first because the three-iterator std::equal reads b for a's length: "run"
  // equals "RUN", while "Run" and "Runs" differ by size.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return fold(x) == fold(y); });
}

RegistryTree RegistryTree::fresh() {
  RegistryTree tree;
  tree.add_key(kRunKeyPath);
  return tree;
}

RegistryTree::Key* RegistryTree::find_key(std::string_view path) {
  auto it = std::find_if(keys.begin(), keys.end(),
                         [&](const Key& k) { return registry_names_equal(k.path, path); });
  return it == keys.end() ? nullptr : &*it;
}

const RegistryTree::Key* RegistryTree::find_key(std::string_view path) const {
  // Reuses the one search; find_key only reads, and the result goes back out as const.
  return const_cast<RegistryTree*>(this)->find_key(path);
}

void RegistryTree::add_key(std::string_view path) {
  // A duplicate in another case is ignored, so the first spelling of the path stays.
  if (!find_key(path)) keys.push_back(Key{std::string(path), {}});
}

std::uint32_t RegistryTree::set_value(std::string_view path, std::string_view name,
                                      RegistryType type, std::span<const std::uint8_t> data) {
  Key* key = find_key(path);
  if (!key) return kErrorKeyDeleted;
  RegistryValue value{type, {data.begin(), data.end()}};
  auto it = find_value(key->values, name);
  // Setting "Foo" and then "FOO" leaves one value, still named "Foo", holding the second type and
  // data.
  if (it == key->values.end()) {
    key->values.push_back(Value{std::string(name), std::move(value)});
  } else {
    it->value = std::move(value);
  }
  return 0;
}

std::uint32_t RegistryTree::query_value(std::string_view path, std::string_view name,
                                        RegistryValue& out) const {
  const Key* key = find_key(path);
  if (!key) return kErrorKeyDeleted;
  auto it = find_value(key->values, name);
  if (it == key->values.end()) return kErrorFileNotFound;
  out = it->value;
  return 0;
}

std::uint32_t RegistryTree::delete_value(std::string_view path, std::string_view name) {
  Key* key = find_key(path);
  if (!key) return kErrorKeyDeleted;
  auto it = find_value(key->values, name);
  if (it == key->values.end()) return kErrorFileNotFound;
  key->values.erase(it);
  return 0;
}

}  // namespace kavrin::platform
