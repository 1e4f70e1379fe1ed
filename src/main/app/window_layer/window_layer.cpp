#include "main/app/window_layer/window_layer.hpp"

namespace kavrin {

WindowLayer::WindowLayer(platform::WindowPlatform& platform, platform::EventLoop& loop,
                         WebViewRegistry& webviews, WindowRegistry& windows, Spawn spawn)
    : platform_(platform),
      loop_(loop),
      webviews_(webviews),
      spawn_(std::move(spawn)),
      windows_(windows) {}

void WindowLayer::add_window(const std::shared_ptr<Window>& window) {
  windows_.add(window);
  std::string label = window->label();
  window->native().on_close_requested([this, label] { return close_requested(label); });
  window->native().on_destroyed([this, label] { window_destroyed(label); });
}

bool WindowLayer::close_requested(const std::string& label) {
  if (hooks_.is_listened && hooks_.is_listened(close_requested_event, label)) {
    emit_to_window(close_requested_event, label, nullptr);
    return false;
  }
  return true;
}

void WindowLayer::window_destroyed(const std::string& label) {
  auto window = windows_.find(label);
  if (!window) return;
  const auto webview_labels = window->webview_labels();
  for (const auto& webview : webview_labels) webviews_.remove(webview);
  // The window takes its web views along.
  windows_.remove(label);
  window.reset();
  // By label: the web views have left the registry already.
  if (hooks_.webview_removed)
    for (const auto& webview : webview_labels) hooks_.webview_removed(webview);
  // The last window gone ends the program the orderly way, through the
  // exit request and the exit event.
  if (windows_.empty()) loop_.request_exit(0);
}

}  // namespace kavrin
