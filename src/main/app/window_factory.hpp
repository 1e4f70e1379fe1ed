// The seam between the application and its window layer: the factory that
// creates the windows of the context when the event loop starts. A build or a
// test without a display sets none and runs without windows.
#pragma once

#include <memory>

#include "base/result.hpp"
#include "context/window_settings.hpp"
#include "main/app/bridge/plugin.hpp"

namespace kavrin {

class WindowLayer;  // main/app/window_layer/window_layer.hpp

class WindowFactory {
 public:
  virtual ~WindowFactory() = default;

  // Creates the window of `settings` and its web view, on the loop's thread,
  // and adds them to `app.windows()` and `app.webviews()`. A failure ends the
  // program with "Failed to setup app: " and the text.
  virtual Result<void> create_window(App& app, const WindowSettings& settings) = 0;

  // The window layer that the "window" and "webview" command families drive,
  // made for `app` on the first call; null where there is none (the default).
  virtual std::shared_ptr<WindowLayer> window_layer(App& app) {
    (void)app;
    return nullptr;
  }
};

}  // namespace kavrin
