// Linux keeps its proxy settings in the environment, which libcurl reads.
#include "platform/internet_settings.hpp"

namespace kavrin::platform {

std::optional<InternetSettings> system_internet_settings() { return std::nullopt; }

}  // namespace kavrin::platform
