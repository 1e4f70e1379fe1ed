// The Internet settings of the current user, read afresh on every call, so that
// a change the user makes applies to the next request.
#include "platform/internet_settings.hpp"

namespace kavrin::platform {

std::optional<InternetSettings> system_internet_settings() {
  auto registry = make_current_user_registry();
  return read_internet_settings(*registry);
}

}  // namespace kavrin::platform
