#include "platform/autostart_entries.hpp"

namespace kavrin::platform {
namespace {

// The shell starts the Run value itself at logon: nothing else to keep.
class RunValueOnly final : public AutostartEntries {
 public:
  Result<void> write_entry(const AutostartEntry&) override { return {}; }
  Result<void> remove_entry(std::string_view) override { return {}; }
};

}  // namespace

std::unique_ptr<AutostartEntries> make_autostart_entries() {
  return std::make_unique<RunValueOnly>();
}

}  // namespace kavrin::platform
