// The per-web-view table of native objects that the page refers to by number
// (images, menus, ...). Ids are random so that a page cannot guess another
// object's id from its own.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/result.hpp"

namespace kavrin {

using ResourceId = std::uint32_t;

// Base of every object kept in a resource table. `close` releases what the
// object holds outside memory; it runs when the page closes the resource.
class Resource {
 public:
  virtual ~Resource() = default;
  virtual void close() {}
};

class ResourceTable {
 public:
  // Stores `resource` under a new random id that is not in use.
  ResourceId add(std::shared_ptr<Resource> resource);

  // The resource of that id, if it exists and is a T.
  template <class T>
  Result<std::shared_ptr<T>> get(ResourceId id) const {
    std::lock_guard lock(mutex_);
    auto found = resources_.find(id);
    if (found == resources_.end()) return missing(id);
    auto typed = std::dynamic_pointer_cast<T>(found->second);
    if (!typed) return wrong_type(id);
    return typed;
  }

  // Removes the resource from the table and hands it over, if it is a T.
  template <class T>
  Result<std::shared_ptr<T>> take(ResourceId id) {
    std::lock_guard lock(mutex_);
    auto found = resources_.find(id);
    if (found == resources_.end()) return missing(id);
    auto typed = std::dynamic_pointer_cast<T>(found->second);
    if (!typed) return wrong_type(id);
    resources_.erase(found);
    return typed;
  }

  // Removes the resource and calls its `close`.
  Result<void> close(ResourceId id);

  // Removes every resource without closing any (the web view is going away).
  void clear();

  std::size_t size() const;

 private:
  static Error missing(ResourceId id);
  static Error wrong_type(ResourceId id);

  mutable std::mutex mutex_;
  std::map<ResourceId, std::shared_ptr<Resource>> resources_;
};

}  // namespace kavrin
