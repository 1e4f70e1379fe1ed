// A window of the application over its native window, and the look-ups
// between windows and web views in the application's window table.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "main/app/bridge/webview.hpp"
#include "main/app/bridge/webview_registry.hpp"
#include "main/app/window_factory.hpp"
#include "main/app/window_registry.hpp"
#include "platform/event_loop.hpp"
#include "platform/window.hpp"

namespace kavrin {

// A window of the application: its label, the native window and the labels
// of the web views it holds.
class ShellWindow final : public Window {
 public:
  ShellWindow(std::string label, std::shared_ptr<platform::NativeWindow> native)
      : label_(std::move(label)), native_(std::move(native)) {}

  const std::string& label() const override { return label_; }
  void hide() override { native_->hide(); }
  bool is_single_webview_window() const override;
  void unminimize() override;
  void focus() override;
  // Only on the event loop's thread.
  platform::NativeWindow& native() const { return *native_; }

  // The loop that owns the native window; the shell sets it before the
  // window joins the table.
  void set_loop(platform::EventLoop& loop) { loop_ = &loop; }

  void add_webview_label(std::string label);
  std::vector<std::string> webview_labels() const;

 private:
  // Carries `action` to the loop's thread, as the window commands do.
  void post(void (platform::NativeWindow::*action)());

  std::string label_;
  std::shared_ptr<platform::NativeWindow> native_;
  platform::EventLoop* loop_ = nullptr;
  mutable std::mutex mutex_;
  std::vector<std::string> webview_labels_;
};

// The web view of that label, or null; the registry's lock is held only while
// it searches.
std::shared_ptr<WebView> find_webview_by_label(const WebViewRegistry& webviews, std::string_view label);

// The window of that label when the shell made it, else null.
std::shared_ptr<ShellWindow> find_shell_window(const WindowRegistry& windows, std::string_view label);

// The window that holds `webview`, or null when it has gone.
std::shared_ptr<ShellWindow> window_of_webview(const WindowRegistry& windows, const WebView& webview);

// True when every web view of the window carries the window's own label.
bool is_single_webview_window(const Window& window);

}  // namespace kavrin
