// The live web views by label. The registry does not keep a web view alive:
// a web view that is gone is simply not found.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "main/app/bridge/webview.hpp"

namespace kavrin {

class WebViewRegistry {
 public:
  // Adds `webview` under its label, replacing an earlier one of that label.
  void add(const std::shared_ptr<WebView>& webview);
  void remove(std::string_view label);
  // The web view of that label, or null when there is none (or it has gone).
  std::shared_ptr<WebView> find(std::string_view label) const;
  std::vector<std::shared_ptr<WebView>> all() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::weak_ptr<WebView>, std::less<>> webviews_;
};

}  // namespace kavrin
