/*
 * Fills the placeholders of an update endpoint by plain text replacement: the percent-encoded
 * names first, then the brace names, with the version percent-encoded and the other values
 * inserted as they are.
 */
#include "main/plugins/updater/endpoint_address.hpp"

#include "base/percent_encoding.hpp"

namespace kavrin::updater {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so one call never loops on a value that contains
  // its own placeholder.
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

constexpr PercentEncodeSet version_set = c0_control_set.with("+");

}  // namespace

std::string fill_endpoint_placeholders(std::string_view endpoint, const EndpointValues& values) {
  const std::string version = percent_encode(values.current_version, version_set);
  const std::pair<std::string_view, std::string_view> names[] = {
      {"current_version", version},
      {"target", values.target},
      {"arch", values.arch},
      {"bundle_type", values.bundle_type},
  };
  std::string out(endpoint);
  for (const auto& [name, value] : names)
    replace_all(out, "%7B%7B" + std::string(name) + "%7D%7D", value);
  for (const auto& [name, value] : names) replace_all(out, "{{" + std::string(name) + "}}", value);
  return out;
}

}  // namespace kavrin::updater
