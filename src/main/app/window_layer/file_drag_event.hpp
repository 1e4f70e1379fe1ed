// The page's events for files dragged over a window: the event names that
// the page API knows and the payload of each.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "platform/window_platform.hpp"

namespace kavrin {

inline constexpr std::string_view drag_enter_event = "kavrin://drag-enter";
inline constexpr std::string_view drag_over_event = "kavrin://drag-over";
inline constexpr std::string_view drag_drop_event = "kavrin://drag-drop";
inline constexpr std::string_view drag_leave_event = "kavrin://drag-leave";

struct PageEvent {
  std::string_view name;
  nlohmann::json payload;
};

// Enter and drop carry {"paths": [...], "position": {"x", "y"}}, over only
// the position, leave nothing (null); positions are physical pixels of the
// window's client area.
PageEvent file_drag_event(const platform::FileDragEvent& drag);

}  // namespace kavrin
