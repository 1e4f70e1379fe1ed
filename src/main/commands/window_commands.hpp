// The window and web-view command families offered to the page: queries
// answered in physical pixels and actions handed to the event loop. Each
// known command runs as its own task on a worker; a name the family does not
// know (also activity_name, scene_identifier, internal_toggle_devtools) is
// left unhandled, so the bridge answers "Command <name> not found".
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "main/app/bridge/plugin.hpp"
#include "main/app/window_layer/window_layer.hpp"

namespace kavrin {

CommandHandler make_window_command_handler(std::shared_ptr<WindowLayer> layer);
CommandHandler make_webview_command_handler(std::shared_ptr<WindowLayer> layer);
std::vector<std::string_view> window_command_words();
std::vector<std::string_view> webview_command_words();

// Answer shapes.
nlohmann::ordered_json position_json(platform::PhysicalPoint point);
nlohmann::ordered_json size_json(platform::PhysicalExtent size);
nlohmann::ordered_json monitor_json(const std::optional<platform::MonitorInfo>& monitor);

// A screen coordinate of monitor_from_point: truncated towards zero and
// clamped to the signed 32-bit range; NaN counts as 0.
std::int32_t screen_coordinate(double value);

}  // namespace kavrin
