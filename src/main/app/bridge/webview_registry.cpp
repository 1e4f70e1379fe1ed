/*
 * Keeps web views by label as weak references under one mutex, so the registry never extends a web
 * view's life; find and all turn entries into strong references while the mutex is held and hand
 * out only live ones.
 */
#include "main/app/bridge/webview_registry.hpp"

namespace kavrin {

void WebViewRegistry::add(const std::shared_ptr<WebView>& webview) {
  std::lock_guard lock(mutex_);
  webviews_.insert_or_assign(webview->label(), webview);
}

void WebViewRegistry::remove(std::string_view label) {
  std::lock_guard lock(mutex_);
  if (auto found = webviews_.find(label); found != webviews_.end()) webviews_.erase(found);
}

std::shared_ptr<WebView> WebViewRegistry::find(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto found = webviews_.find(label);
  // An entry whose web view has gone stays in the map until it is removed or replaced, and reads
  // as null here.
  return found == webviews_.end() ? nullptr : found->second.lock();
}

std::vector<std::shared_ptr<WebView>> WebViewRegistry::all() const {
  std::vector<std::shared_ptr<WebView>> result;
  std::lock_guard lock(mutex_);
  for (const auto& [label, weak] : webviews_)
    if (auto webview = weak.lock()) result.push_back(std::move(webview));
  return result;
}

}  // namespace kavrin
