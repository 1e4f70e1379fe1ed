// The placeholders of an update endpoint address.
#pragma once

#include <string>
#include <string_view>

namespace kavrin::updater {

struct EndpointValues {
  std::string_view current_version;  // canonical version text
  std::string_view target;
  std::string_view arch;
  std::string_view bundle_type;
};

// Replaces the percent-encoded forms ("%7B%7Bcurrent_version%7D%7D", ...)
// and then the brace forms ("{{current_version}}", "{{target}}", "{{arch}}",
// "{{bundle_type}}"), each over the result of the one before. The version is
// percent-encoded over controls, "+" and non-ASCII bytes, so "+" becomes
// "%2B"; the other values go in unchanged.
std::string fill_endpoint_placeholders(std::string_view endpoint, const EndpointValues& values);

}  // namespace kavrin::updater
