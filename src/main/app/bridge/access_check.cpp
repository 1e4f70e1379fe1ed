/*
 * Decides whether a parsed page call may run and routes it: the invoke key is checked first, the
 * grants are looked up under the bridge's lock, a "plugin:" identifier is split into plug-in and
 * command names, the access gate is applied, and the call then goes either to the
 * application-command handler or to the named plug-in. Every refusal is answered through the
 * responder, except a key mismatch, which gets no answer.
 */
#include <cstdio>

#include "main/app/bridge/bridge.hpp"
#include "main/app/bridge/bridge_literals.hpp"
#include "main/app/bridge/invocation.hpp"
#include "main/app/bridge/invoke_key.hpp"
#include "main/app/bridge/local_caller.hpp"
#include "main/app/bridge/script_text.hpp"

namespace kavrin {

namespace lit = bridge_literals;

void check_access(Bridge& bridge, const std::shared_ptr<WebView>& webview, BridgeCall call,
                  std::shared_ptr<Responder> responder) {
  // Computed once and used twice: it picks the caller kind for the grant lookup, and a remote
  // caller always passes through the gate below.
  bool local = is_local_caller(bridge.settings_, call.url);

  if (!same_invoke_key(call.invoke_key, bridge.settings_.invoke_key)) {
    // Names what was received, never what was expected; the call is dropped.
    std::string line =
        "Kavrin bridge: invoke key mismatch, received " + to_json_text(call.invoke_key) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    return;
  }

  std::optional<FoundGrants> grants;
  bool access_controlled;
  {
    std::lock_guard lock(bridge.access_mutex_);
    grants = find_grants(bridge.grants_, call.command, webview->window_label(), webview->label(),
                         local ? Caller::local() : Caller::remote(call.url));
    access_controlled = bridge.grants_.app_commands_access_controlled;
  }
  // An empty grant set counts as no grant, so a gated call with only empty grants is refused.
  if (grants && grants->empty()) grants.reset();

  std::string_view id = call.command;
  bool plugin_command = id.starts_with("plugin:");
  std::string plugin_name, command_name;
  if (plugin_command) {
    // Skips the seven characters of "plugin:". For example, "plugin:updater|check" gives "updater"
    // and "check". "plugin:updater" with no bar leaves the command name empty, and "plugin:a|b|c"
    // gives "a" and "b".
    std::string_view rest = id.substr(7);
    std::size_t bar = rest.find('|');
    plugin_name = rest.substr(0, bar);
    if (bar != std::string_view::npos) {
      std::string_view after = rest.substr(bar + 1);
      command_name = after.substr(0, after.find('|'));
    }
  }

  // A local application command passes without grants unless the grant table marks application
  // commands as access-controlled. The channel fetch command is let through even without grants.
  bool gate = plugin_command || !local || access_controlled;
  if (gate && !grants && id != lit::channel_fetch_command) {
    responder->respond(failure_answer("Command " + call.command + " not allowed by ACL"));
    return;
  }

  if (!plugin_command) {
    // The identifier is copied because `call` is moved into the invocation before the failure text
    // is built.
    std::string full = call.command;
    bool handled = false;
    if (bridge.app_commands_) {
      Invocation invocation(full, std::move(call), webview, responder, bridge.channels_,
                            std::move(grants));
      handled = bridge.app_commands_(full, std::move(invocation));
    }
    if (!handled) responder->respond(failure_answer("Command " + full + " not found"));
    return;
  }

  Invocation invocation(command_name, std::move(call), webview, responder, bridge.channels_,
                        std::move(grants));
  switch (bridge.plugins_.dispatch(plugin_name, command_name, std::move(invocation))) {
    case PluginDispatch::handled:
      return;
    case PluginDispatch::no_plugin:
      responder->respond(failure_answer("plugin " + plugin_name + " not found"));
      return;
    case PluginDispatch::not_handled:
      responder->respond(failure_answer("Command " + command_name + " not found"));
      return;
  }
}

}  // namespace kavrin
