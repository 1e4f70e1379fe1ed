/*
 * Turns a platform file-drag event into the page event of the same kind, carrying the payload that
 * kind needs.
 */
#include "main/app/window_layer/file_drag_event.hpp"

namespace kavrin {

PageEvent file_drag_event(const platform::FileDragEvent& drag) {
  using Kind = platform::FileDragEvent::Kind;
  nlohmann::json position{{"x", drag.position.x}, {"y", drag.position.y}};
  switch (drag.kind) {
    case Kind::enter:
      return {drag_enter_event, {{"paths", drag.paths}, {"position", position}}};
    case Kind::over:
      return {drag_over_event, {{"position", position}}};
    case Kind::drop:
      return {drag_drop_event, {{"paths", drag.paths}, {"position", position}}};
    case Kind::leave:
      break;
  }
  // Leave, and any kind not matched above, ends here with a null payload.
  return {drag_leave_event, nullptr};
}

}  // namespace kavrin
