// The live windows by label, and the look-ups between windows and web views.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "main/shell/webview.hpp"
#include "main/shell/window_factory.hpp"
#include "main/shell/webview_registry.hpp"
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
  // Only on the event loop's thread.
  platform::NativeWindow& native() const { return *native_; }

  void add_webview_label(std::string label);
  std::vector<std::string> webview_labels() const;

 private:
  std::string label_;
  std::shared_ptr<platform::NativeWindow> native_;
  mutable std::mutex mutex_;
  std::vector<std::string> webview_labels_;
};

class WindowTable {
 public:
  void add(std::shared_ptr<ShellWindow> window);
  void remove(std::string_view label);
  std::shared_ptr<ShellWindow> find(std::string_view label) const;
  std::vector<std::shared_ptr<ShellWindow>> all() const;
  std::vector<std::string> labels() const;
  bool empty() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<ShellWindow>, std::less<>> windows_;
};

// The web view of that label, or null; the registry's lock is held only while
// it searches.
std::shared_ptr<WebView> find_webview_by_label(const WebViewRegistry& webviews, std::string_view label);

// The window that holds `webview`, or null when it has gone.
std::shared_ptr<ShellWindow> window_of_webview(const WindowTable& windows, const WebView& webview);

// True when every web view of the window carries the window's own label.
bool is_single_webview_window(const ShellWindow& window);

}  // namespace kavrin
