// The bridge's fixed names. The page scripts spell each name they share as
// the placeholder __RAW_<name>__, which page_scripts.cpp fills from here.
#pragma once

#include <string_view>

namespace kavrin::bridge_literals {

inline constexpr std::string_view invoke_key_header = "Kavrin-Invoke-Key";
inline constexpr std::string_view callback_header = "Kavrin-Callback";
inline constexpr std::string_view error_header = "Kavrin-Error";
inline constexpr std::string_view response_header = "Kavrin-Response";
inline constexpr std::string_view channel_id_header = "Kavrin-Channel-Id";
inline constexpr std::string_view invoke_key_field = "__KAVRIN_INVOKE_KEY__";
inline constexpr std::string_view channel_plugin = "__KAVRIN_CHANNEL__";
inline constexpr std::string_view channel_fetch_command = "plugin:__KAVRIN_CHANNEL__|fetch";
// The page's object of the bridge's internals, and its name as a property of window.
inline constexpr std::string_view internals = "window.__KAVRIN_INTERNALS__";
inline constexpr std::string_view internals_name =
    internals.substr(std::string_view("window.").size());
// The page's function, a property of window, that hands an event to its listeners.
inline constexpr std::string_view emit_event_name = "__KAVRIN_EMIT_EVENT__";
// A value holding a function under this name is sent as what the function returns.
inline constexpr std::string_view to_ipc_key = "__KAVRIN_TO_IPC_KEY__";
inline constexpr std::string_view asset_scheme = "kavrin";
inline constexpr std::string_view asset_host = "kavrin.localhost";
inline constexpr std::string_view bridge_scheme = "ipc";
// The word that starts the header texts of the scheme transport.
inline constexpr std::string_view prefix_word = "Kavrin";

}  // namespace kavrin::bridge_literals
