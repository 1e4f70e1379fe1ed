#include "probes/probe_plugin.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include "main/app/app_bound_plugin.hpp"
#include "support/app_tables.hpp"

namespace kavrin::testing {
namespace {

using nlohmann::json;

void stream(App* const&, const Invocation& invocation) {
  auto channel = invocation.channel_arg("onMessage");
  if (!channel) return invocation.reject(channel.error());
  auto json_sizes = invocation.arg<std::vector<std::uint32_t>>("json");
  auto byte_sizes = invocation.arg<std::vector<std::uint32_t>>("bytes");
  if (!json_sizes) return invocation.reject(json_sizes.error());
  if (!byte_sizes) return invocation.reject(byte_sizes.error());
  int sent = 0;
  for (std::uint32_t size : *json_sizes)
    if (size >= 2 && channel->send_json(json(std::string(size - 2, 'k'))).ok()) ++sent;
  for (std::uint32_t size : *byte_sizes) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    if (channel->send(std::move(bytes)).ok()) ++sent;
  }
  // The answer comes first: the channel's last copy goes on return, which ends
  // it for the page.
  invocation.resolve(json(sent));
}

void echo(App* const&, const Invocation& invocation) {
  auto value = invocation.arg<json>("value");
  if (!value) return invocation.reject(value.error());
  invocation.resolve(*value);
}

// The application by pointer, as the process plug-in has it: every command runs
// on the caller's thread while the handler holds the application.
constexpr Command<App*> commands[] = {
    {"tables",
     [](App* const& app, const Invocation& invocation) { invocation.resolve(app_tables(*app)); }},
    {"stream", stream},
    {"echo", echo},
};

}  // namespace

PluginBuilder probe_plugin() {
  return app_bound_plugin("probe", std::make_shared<AppBoundPlugin<App*>>(
                                       commands, [](App& app) -> Result<App*> { return &app; }));
}

}  // namespace kavrin::testing
