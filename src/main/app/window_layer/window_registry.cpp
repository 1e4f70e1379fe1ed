/*
 * Keeps a mutex-guarded map from label to window. Every accessor returns copies or shared
 * references, so callers use windows without holding the registry's lock.
 */
#include "main/app/window_layer/window_registry.hpp"

namespace kavrin {

void WindowRegistry::add(std::shared_ptr<Window> window) {
  std::lock_guard lock(mutex_);
  std::string label = window->label();
  // An earlier window of the same label is replaced and loses the registry's reference.
  windows_.insert_or_assign(std::move(label), std::move(window));
}

void WindowRegistry::remove(std::string_view label) {
  std::shared_ptr<Window> gone;  // released after the lock
  // The guard is declared after `gone`, so it unlocks first. The last reference to a removed
  // window, together with its web views, is then dropped outside the mutex.
  std::lock_guard lock(mutex_);
  if (auto found = windows_.find(label); found != windows_.end()) {
    gone = std::move(found->second);
    windows_.erase(found);
  }
}

std::shared_ptr<Window> WindowRegistry::find(std::string_view label) const {
  std::lock_guard lock(mutex_);
  // The transparent comparator lets a string_view search the map without building a string; an
  // unknown label gives null.
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<Window>> WindowRegistry::all() const {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<Window>> result;
  // Windows come out in label order, because the map sorts by label.
  for (const auto& [label, window] : windows_) result.push_back(window);
  return result;
}

std::vector<std::string> WindowRegistry::labels() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> result;
  for (const auto& [label, window] : windows_) result.push_back(label);
  return result;
}

bool WindowRegistry::empty() const {
  std::lock_guard lock(mutex_);
  return windows_.empty();
}

}  // namespace kavrin
