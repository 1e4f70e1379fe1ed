/*
 * Records each write or remove under the mutex before consulting the failures set by fail(), so
 * failed calls also appear in calls(). Only successful calls change the kept entries.
 */
#include "platform/fake/autostart_entries_fake.hpp"

namespace kavrin::platform {

// Reads failures_ without locking because every caller already holds mutex_.
std::optional<std::string> FakeAutostartEntries::failure(Op op) const {
  auto found = failures_.find(op);
  if (found == failures_.end()) return std::nullopt;
  return found->second;
}

Result<void> FakeAutostartEntries::write_entry(const AutostartEntry& entry) {
  std::lock_guard lock(mutex_);
  calls_.push_back({Op::write, entry.identifier});
  // On failure the entry map is left unchanged.
  if (auto text = failure(Op::write)) return kavrin::fail(*text);
  entries_.insert_or_assign(entry.identifier, entry);
  return {};
}

Result<void> FakeAutostartEntries::remove_entry(std::string_view identifier) {
  std::lock_guard lock(mutex_);
  calls_.push_back({Op::remove, std::string(identifier)});
  if (auto text = failure(Op::remove)) return kavrin::fail(*text);
  // Removing an identifier that was never written still succeeds, as the interface requires.
  if (auto found = entries_.find(identifier); found != entries_.end()) entries_.erase(found);
  return {};
}

// Calling fail again for the same op replaces its text.
void FakeAutostartEntries::fail(Op op, std::string text) {
  std::lock_guard lock(mutex_);
  failures_.insert_or_assign(op, std::move(text));
}

std::vector<FakeAutostartEntries::Call> FakeAutostartEntries::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::optional<AutostartEntry> FakeAutostartEntries::entry(std::string_view identifier) const {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(identifier);
  if (found == entries_.end()) return std::nullopt;
  return found->second;
}

}  // namespace kavrin::platform
