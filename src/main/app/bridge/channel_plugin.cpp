/*
 * Registers the channel plugin with one command, "fetch". It reads the data id from a header and
 * takes the parked body from the shared store under the calling web view's label. It then answers
 * with that body, as JSON text or as bytes.
 */
#include "main/app/bridge/bridge.hpp"
#include "main/app/bridge/bridge_literals.hpp"
#include "main/app/bridge/command_table.hpp"
#include "main/app/bridge/decimal.hpp"

namespace kavrin {

namespace lit = bridge_literals;

namespace {

void fetch(const std::shared_ptr<ChannelDataStore>& store, const Invocation& invocation) {
  const std::string* header = find_header(invocation.call().headers, lit::channel_id_header);
  std::optional<std::uint32_t> id;
  // A header holding anything other than visible ASCII, or anything other than a decimal below
  // 2^32, is rejected with the same "missing" text as an absent header.
  if (header && is_visible_ascii(*header)) id = parse_decimal_u32(*header);
  if (!id) return invocation.reject("missing channel id header");
  auto webview = invocation.webview();
  // With the web view gone, there is no label to look under and no one to answer.
  if (!webview) return;
  // Lookups use the caller's own label, so a web view can only take bodies stored for it.
  auto body = store->take(webview->label(), *id);
  if (!body) return invocation.reject("data not found");
  // The stored text keeps its mark: what the program serialised is not checked again.
  if (auto* json = std::get_if<JsonText>(&*body))
    invocation.respond(std::move(*json));
  else
    invocation.resolve_bytes(std::get<Bytes>(std::move(*body)));
}

// Runs on the caller's thread, since the default thread is used.
constexpr Command<std::shared_ptr<ChannelDataStore>> channel_commands[] = {{"fetch", fetch}};

}  // namespace

Plugin make_channel_plugin(std::shared_ptr<ChannelDataStore> store) {
  Plugin plugin;
  plugin.name = std::string(lit::channel_plugin);
  plugin.commands = table_command_handler(channel_commands, std::move(store));
  return plugin;
}

}  // namespace kavrin
