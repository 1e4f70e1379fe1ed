#include "main/app/bridge/bridge.hpp"
#include "main/app/bridge/bridge_literals.hpp"
#include "main/app/bridge/decimal.hpp"

namespace kavrin {

namespace lit = bridge_literals;

Plugin make_channel_plugin(std::shared_ptr<ChannelDataStore> store) {
  Plugin plugin;
  plugin.name = std::string(lit::channel_plugin);
  plugin.commands = [store = std::move(store)](std::string_view command, Invocation invocation) {
    if (command != "fetch") return false;
    const std::string* header = find_header(invocation.call().headers, lit::channel_id_header);
    std::optional<std::uint32_t> id;
    if (header && is_visible_ascii(*header)) id = parse_decimal_u32(*header);
    if (!id) {
      invocation.reject("missing channel id header");
      return true;
    }
    auto webview = invocation.webview();
    if (!webview) return true;
    auto body = store->take(webview->label(), *id);
    if (!body) {
      invocation.reject("data not found");
      return true;
    }
    // The stored text keeps its mark: what the program serialised is not checked again.
    if (auto* json = std::get_if<JsonText>(&*body))
      invocation.respond(std::move(*json));
    else
      invocation.resolve_bytes(std::get<Bytes>(std::move(*body)));
    return true;
  };
  return plugin;
}

}  // namespace kavrin
