/*
 * Stores page-visible native objects in a locked map under random 32-bit ids. get and take check
 * the stored type, close removes an object before releasing it, and clear drops everything.
 */
#include "main/app/bridge/resource_table.hpp"

#include "platform/random.hpp"

namespace kavrin {

ResourceId ResourceTable::add(std::shared_ptr<Resource> resource) {
  std::lock_guard lock(mutex_);
  for (;;) {
    ResourceId id = platform::random_u32();
    // try_emplace inserts nothing for an id already present, so a clash simply draws again.
    if (resources_.try_emplace(id, resource).second) return id;
  }
}

Result<void> ResourceTable::close(ResourceId id) {
  std::shared_ptr<Resource> resource;
  {
    std::lock_guard lock(mutex_);
    auto found = resources_.find(id);
    if (found == resources_.end()) return missing(id);
    resource = std::move(found->second);
    resources_.erase(found);
  }
  // Outside the lock: closing may reach back into the table.
  resource->close();
  return {};
}

void ResourceTable::clear() {
  // Declared before the lock, gone is destroyed after the lock is released, so the resources'
  // destructors run unlocked.
  std::map<ResourceId, std::shared_ptr<Resource>> gone;
  std::lock_guard lock(mutex_);
  gone.swap(resources_);
}

std::size_t ResourceTable::size() const {
  std::lock_guard lock(mutex_);
  return resources_.size();
}

Error ResourceTable::missing(ResourceId id) {
  return fail("resource id " + std::to_string(id) + " is not in the table");
}

Error ResourceTable::wrong_type(ResourceId id) {
  return fail("resource id " + std::to_string(id) + " holds another kind of resource");
}

}  // namespace kavrin
