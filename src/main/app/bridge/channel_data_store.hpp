// Large channel messages and post-message answers, parked until the page
// fetches them over the scheme transport. One store per application, one
// entry per web-view label.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "main/app/bridge/bridge_call.hpp"

namespace kavrin {

class ChannelDataStore {
 public:
  // Stores `body` for the web view `label` under the next free data id. Ids of
  // a label count up from 0, wrap after 4,294,967,295 and skip ids in use.
  std::uint32_t store(std::string_view label, BridgeBody body);

  // Removes and returns the body `id` of `label`, or nothing.
  std::optional<BridgeBody> take(std::string_view label, std::uint32_t id);

  // Drops the entry of `label` (its counter and unfetched data); the window
  // layer calls this when the web view's window is destroyed.
  void drop_webview(std::string_view label);

  // Bodies waiting for `label`, and labels with an entry.
  std::size_t pending(std::string_view label) const;
  std::size_t entries() const;

 private:
  struct Entry {
    std::uint32_t counter = 0;
    std::map<std::uint32_t, BridgeBody> data;
  };

  mutable std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace kavrin
