/*
 * Keeps bodies waiting to be fetched, per web-view label. One mutex guards a map from label to an
 * entry, and each entry holds a data-id counter and the parked bodies. store adds a body and take
 * removes it, so each body can be fetched at most once.
 */
#include "main/app/bridge/channel_data_store.hpp"

namespace kavrin {

std::uint32_t ChannelDataStore::store(std::string_view label, BridgeBody body) {
  std::lock_guard lock(mutex_);
  auto entry = entries_.find(label);
  // Entries are made lazily on the first store, and take never creates one.
  if (entry == entries_.end()) entry = entries_.emplace(std::string(label), Entry{}).first;
  Entry& e = entry->second;
  // If id 0 is still unfetched after the counter wraps, the loop moves on to 1, and so on.
  std::uint32_t id = e.counter++;  // unsigned: wraps to 0
  while (e.data.contains(id)) id = e.counter++;
  e.data.emplace(id, std::move(body));
  return id;
}

std::optional<BridgeBody> ChannelDataStore::take(std::string_view label, std::uint32_t id) {
  std::lock_guard lock(mutex_);
  auto entry = entries_.find(label);
  if (entry == entries_.end()) return std::nullopt;
  auto found = entry->second.data.find(id);
  if (found == entry->second.data.end()) return std::nullopt;
  BridgeBody body = std::move(found->second);
  // Erasing makes a second take of the same id return nothing.
  entry->second.data.erase(found);
  return body;
}

void ChannelDataStore::drop_webview(std::string_view label) {
  std::lock_guard lock(mutex_);
  // The counter goes as well, so a later store for this label starts again at data id 0.
  if (auto entry = entries_.find(label); entry != entries_.end()) entries_.erase(entry);
}

std::size_t ChannelDataStore::pending(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto entry = entries_.find(label);
  return entry == entries_.end() ? 0 : entry->second.data.size();
}

std::size_t ChannelDataStore::entries() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace kavrin
