#include "probes/probe_plugin.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include "support/app_tables.hpp"

namespace kavrin::testing {
namespace {

using nlohmann::json;

bool stream(const Invocation& invocation) {
  auto channel = invocation.channel_arg("onMessage");
  if (!channel) return invocation.reject(channel.error()), true;
  auto json_sizes = invocation.arg<std::vector<std::uint32_t>>("json");
  auto byte_sizes = invocation.arg<std::vector<std::uint32_t>>("bytes");
  if (!json_sizes) return invocation.reject(json_sizes.error()), true;
  if (!byte_sizes) return invocation.reject(byte_sizes.error()), true;
  int sent = 0;
  for (std::uint32_t size : *json_sizes)
    if (size >= 2 && channel->send_json(json(std::string(size - 2, 'k'))).ok()) ++sent;
  for (std::uint32_t size : *byte_sizes) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    if (channel->send(std::move(bytes)).ok()) ++sent;
  }
  invocation.resolve(json(sent));
  return true;  // the channel's last copy goes here, which ends it for the page
}

}  // namespace

PluginBuilder probe_plugin(std::shared_ptr<AppHandle> handle) {
  PluginBuilder plugin("probe");
  plugin.commands([handle = std::move(handle)](std::string_view command, Invocation invocation) {
    if (command == "stream") return stream(invocation);
    if (command == "echo") {
      auto value = invocation.arg<json>("value");
      if (!value) return invocation.reject(value.error()), true;
      invocation.resolve(*value);
      return true;
    }
    if (command != "tables") return false;
    auto app = handle->get();
    if (!app) return invocation.reject("the application has gone"), true;
    invocation.resolve(app_tables(*app));
    return true;
  });
  return plugin;
}

}  // namespace kavrin::testing
