// Autostart entries for unit tests: records every call, keeps the entries
// written and not removed, and can be told to fail a kind of call.
// Thread-safe.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/autostart_entries.hpp"

namespace kavrin::platform {

class FakeAutostartEntries final : public AutostartEntries {
 public:
  enum class Op { write, remove };

  struct Call {
    Op op;
    std::string identifier;

    friend bool operator==(const Call&, const Call&) = default;
  };

  Result<void> write_entry(const AutostartEntry& entry) override;
  Result<void> remove_entry(std::string_view identifier) override;

  // Every later `op` fails with `text` (and is still recorded).
  void fail(Op op, std::string text);

  std::vector<Call> calls() const;
  // The entry of `identifier` as last written; none when removed or never written.
  std::optional<AutostartEntry> entry(std::string_view identifier) const;

 private:
  std::optional<std::string> failure(Op op) const;

  mutable std::mutex mutex_;
  std::map<Op, std::string> failures_;
  std::vector<Call> calls_;
  std::map<std::string, AutostartEntry, std::less<>> entries_;
};

}  // namespace kavrin::platform
