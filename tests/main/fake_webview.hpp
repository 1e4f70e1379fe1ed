// A web view for unit tests: records the scripts evaluated in its page and can
// be told to refuse them.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "main/app/bridge/webview.hpp"

namespace kavrin::testing {

// Stands in for a page's web view: evaluate_script appends each script to a list that tests read
// back through scripts or last_script, and fails without recording anything while refuse_scripts
// is set.
class FakeWebView : public WebView {
 public:
  explicit FakeWebView(std::string label = "main", std::string window_label = "main")
      : label_(std::move(label)), window_label_(std::move(window_label)) {}

  const std::string& label() const override { return label_; }
  const std::string& window_label() const override { return window_label_; }

  Result<void> evaluate_script(std::string script) override {
    std::lock_guard lock(mutex_);
    if (refuse_scripts) return fail("the web view refused the script");
    scripts_.push_back(std::move(script));
    return {};
  }

  // Returns a copy, so a test can inspect it while other threads keep evaluating scripts.
  std::vector<std::string> scripts() const {
    std::lock_guard lock(mutex_);
    return scripts_;
  }
  std::string last_script() const {
    std::lock_guard lock(mutex_);
    // An empty string when nothing is recorded, so check scripts() to tell that apart from an
    // empty script.
    return scripts_.empty() ? std::string() : scripts_.back();
  }
  void clear_scripts() {
    std::lock_guard lock(mutex_);
    scripts_.clear();
  }

  bool refuse_scripts = false;

 private:
  std::string label_;
  std::string window_label_;
  mutable std::mutex mutex_;
  std::vector<std::string> scripts_;
};

}  // namespace kavrin::testing
