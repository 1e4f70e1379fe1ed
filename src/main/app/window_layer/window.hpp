// A window of the application and the web view inside it, over their native
// counterparts.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "main/app/bridge/resource_table.hpp"
#include "main/app/bridge/webview.hpp"
#include "platform/event_loop.hpp"
#include "platform/window_platform.hpp"

namespace kavrin {

// The bridge's `WebView` over a native web view: scripts are carried to the
// loop's thread; a web view that has gone ignores them.
class WindowWebView final : public WebView {
 public:
  WindowWebView(std::string label, std::string window_label, platform::EventLoop& loop,
                std::shared_ptr<platform::NativeWebView> native);

  const std::string& label() const override { return label_; }
  const std::string& window_label() const override { return window_label_; }
  Result<void> evaluate_script(std::string script) override;

  // Only on the loop's thread.
  platform::NativeWebView& native() const { return *native_; }

 private:
  std::string label_;
  std::string window_label_;
  platform::EventLoop& loop_;
  std::shared_ptr<platform::NativeWebView> native_;
};

// A window of the application: its label, the native window, the loop that
// owns it and the web views it holds. The window keeps its web views alive;
// the web-view registry only refers to them.
class Window final {
 public:
  Window(std::string label, std::shared_ptr<platform::NativeWindow> native,
         platform::EventLoop& loop)
      : label_(std::move(label)), native_(std::move(native)), loop_(loop) {}

  const std::string& label() const { return label_; }
  // Hides the window; called on the loop's thread while the program ends.
  void hide() { native_->hide(); }
  // True when every web view of the window carries the window's own label
  // (one window made with one web view, like "main").
  bool is_single_webview_window() const;
  // Restore and focus, for the single-instance hand-over: on the loop's
  // thread before they return, from another thread carried to the loop.
  void unminimize();
  void focus();
  // Only on the event loop's thread.
  platform::NativeWindow& native() const { return *native_; }

  void add_webview(std::shared_ptr<WindowWebView> webview);
  std::vector<std::string> webview_labels() const;
  // The web view of that label in this window, or null.
  std::shared_ptr<WindowWebView> webview(std::string_view label) const;

  ResourceTable& resources() { return resources_; }

 private:
  // Runs `action` on the loop's thread: at once there, else posted to it.
  void carry_out(void (platform::NativeWindow::*action)());

  std::string label_;
  std::shared_ptr<platform::NativeWindow> native_;
  platform::EventLoop& loop_;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<WindowWebView>> webviews_;
  ResourceTable resources_;
};

}  // namespace kavrin
