/*
 * Implements the application's window over a native window: the web view labels are read and
 * written under the window's own mutex, while actions on the native window are posted to the event
 * loop's thread. The free functions look up web views and shell windows in the registries by
 * label.
 */
#include "main/app/window/shell_window.hpp"

#include <algorithm>

namespace kavrin {

bool ShellWindow::is_single_webview_window() const {
  auto labels = webview_labels();
  // A window with no web views also counts as single, since all_of holds on an empty list.
  return std::all_of(labels.begin(), labels.end(), [&](const std::string& label) { return label == label_; });
}

void ShellWindow::unminimize() { post(&platform::NativeWindow::unminimize); }
void ShellWindow::focus() { post(&platform::NativeWindow::set_focus); }

void ShellWindow::post(void (platform::NativeWindow::*action)()) {
  if (!loop_) return;  // never shown by a shell
  // The task holds its own reference to the native window, so the native window stays alive until
  // the task has run.
  loop_->post([native = native_, action] { ((*native).*action)(); });
}

void ShellWindow::add_webview_label(std::string label) {
  std::lock_guard lock(mutex_);
  webview_labels_.push_back(std::move(label));
}

std::vector<std::string> ShellWindow::webview_labels() const {
  std::lock_guard lock(mutex_);
  return webview_labels_;
}

std::shared_ptr<WebView> find_webview_by_label(const WebViewRegistry& webviews, std::string_view label) {
  return webviews.find(label);
}

std::shared_ptr<ShellWindow> find_shell_window(const WindowRegistry& windows, std::string_view label) {
  return std::dynamic_pointer_cast<ShellWindow>(windows.find(label));
}

std::shared_ptr<ShellWindow> window_of_webview(const WindowRegistry& windows, const WebView& webview) {
  return find_shell_window(windows, webview.window_label());
}

bool is_single_webview_window(const Window& window) { return window.is_single_webview_window(); }

}  // namespace kavrin
