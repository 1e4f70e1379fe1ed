/*
 * Keeps the application's live windows in a map keyed by label behind one mutex, and each
 * ShellWindow's list of web view labels behind its own mutex. Each method takes its lock for a
 * single step and returns copies (shared pointers or label vectors), so callers can use the result
 * after the lock is released. The free functions link the two: a web view names its window by
 * label, and that label is looked up in the table.
 */
#include "main/window/window_table.hpp"

#include <algorithm>

namespace kavrin {

void ShellWindow::add_webview_label(std::string label) {
  std::lock_guard lock(mutex_);
  webview_labels_.push_back(std::move(label));
}

// Delegates to the free function below, which reads the labels through webview_labels() and so
// takes this window's lock itself.
bool ShellWindow::is_single_webview_window() const { return kavrin::is_single_webview_window(*this); }

std::vector<std::string> ShellWindow::webview_labels() const {
  std::lock_guard lock(mutex_);
  return webview_labels_;
}

void WindowTable::add(std::shared_ptr<ShellWindow> window) {
  std::lock_guard lock(mutex_);
  // The label is copied out first because `window` is moved into the map in the same statement,
  // and reading it afterwards would go through a moved-from pointer.
  auto label = window->label();
  windows_.insert_or_assign(std::move(label), std::move(window));
}

void WindowTable::remove(std::string_view label) {
  std::lock_guard lock(mutex_);
  // Removing a label that is not present does nothing.
  if (auto found = windows_.find(label); found != windows_.end()) windows_.erase(found);
}

std::shared_ptr<ShellWindow> WindowTable::find(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<ShellWindow>> WindowTable::all() const {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<ShellWindow>> result;
  for (const auto& [label, window] : windows_) result.push_back(window);
  return result;
}

std::vector<std::string> WindowTable::labels() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> result;
  for (const auto& [label, window] : windows_) result.push_back(label);
  return result;
}

bool WindowTable::empty() const {
  std::lock_guard lock(mutex_);
  return windows_.empty();
}

std::shared_ptr<WebView> find_webview_by_label(const WebViewRegistry& webviews, std::string_view label) {
  return webviews.find(label);
}

std::shared_ptr<ShellWindow> window_of_webview(const WindowTable& windows, const WebView& webview) {
  return windows.find(webview.window_label());
}

// Works on a copied list, so the window's lock is not held during the comparison. A window with no
// web views counts as single, because all_of is true on an empty range. Example: window "main"
// holding ["main"] gives true, and ["main", "x"] gives false.
bool is_single_webview_window(const ShellWindow& window) {
  auto labels = window.webview_labels();
  return std::all_of(labels.begin(), labels.end(),
                     [&](const std::string& label) { return label == window.label(); });
}

}  // namespace kavrin
