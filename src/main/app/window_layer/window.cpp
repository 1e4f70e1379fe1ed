/*
 * Implements a window and its web view over native handles, keeping native calls on the event
 * loop's thread. Scripts are always posted to the loop. Restore and focus run directly when
 * already on the loop's thread and are posted otherwise. The list of web views is guarded by the
 * window's mutex, so calls from other threads see a consistent list.
 */
#include "main/app/window_layer/window.hpp"

#include <algorithm>

namespace kavrin {

WindowWebView::WindowWebView(std::string label, std::string window_label, platform::EventLoop& loop,
                             std::shared_ptr<platform::NativeWebView> native)
    : label_(std::move(label)),
      window_label_(std::move(window_label)),
      loop_(loop),
      native_(std::move(native)) {}

Result<void> WindowWebView::evaluate_script(std::string script) {
  // Only a weak reference goes into the task, so a queued script does not keep a closed web view
  // alive; the script is dropped if the view is gone by the time it runs.
  std::weak_ptr<platform::NativeWebView> weak = native_;
  bool posted = loop_.post([weak, script = std::move(script)] {
    if (auto native = weak.lock()) native->evaluate_script(script);
  });
  // A false return from post is reported as an error, and the script never runs.
  if (!posted) return fail("runtime error: event loop closed");
  return {};
}

bool Window::is_single_webview_window() const {
  // A window with no web views also counts as single, because all_of over an empty list is true.
  auto labels = webview_labels();
  return std::all_of(labels.begin(), labels.end(),
                     [&](const std::string& label) { return label == label_; });
}

void Window::unminimize() { carry_out(&platform::NativeWindow::unminimize); }
void Window::focus() { carry_out(&platform::NativeWindow::set_focus); }

void Window::carry_out(void (platform::NativeWindow::*action)()) {
  // On the loop's thread at once, not queued: the hand-over arrives in a
  // message there, and its focus must find the window already restored.
  if (loop_.is_loop_thread()) return ((*native_).*action)();
  // The task holds its own reference to the native window, keeping it alive until the action has
  // run.
  loop_.post([native = native_, action] { ((*native).*action)(); });
}

void Window::add_webview(std::shared_ptr<WindowWebView> webview) {
  std::lock_guard lock(mutex_);
  webviews_.push_back(std::move(webview));
}

std::vector<std::string> Window::webview_labels() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> labels;
  // The labels are copied under the lock, so callers can iterate over them without holding it.
  for (const auto& webview : webviews_) labels.push_back(webview->label());
  return labels;
}

std::shared_ptr<WindowWebView> Window::webview(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto found = std::find_if(webviews_.begin(), webviews_.end(),
                            [&](const auto& webview) { return webview->label() == label; });
  // A shared reference is returned, so the web view stays alive for the caller even if the window
  // later drops it.
  return found == webviews_.end() ? nullptr : *found;
}

}  // namespace kavrin
