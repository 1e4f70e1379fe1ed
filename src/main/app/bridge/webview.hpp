// The seam between the bridge and a real web view. The bridge needs only to
// name a web view, to know the window that holds it, to run a script in its
// page and to keep its resource table. The application's `WindowWebView`
// (main/app/window_layer/window.hpp) implements it over the platform's `NativeWebView`,
// and the tests' fakes implement it alone, so nothing of a backend leaks into
// the bridge.
#pragma once

#include <string>

#include "base/result.hpp"
#include "main/app/bridge/resource_table.hpp"

namespace kavrin {

class WebView {
 public:
  virtual ~WebView() = default;

  virtual const std::string& label() const = 0;
  // The label of the window that holds this web view.
  virtual const std::string& window_label() const = 0;

  // Queues `script` for evaluation in the page. Callable from any thread:
  // an implementation carries the script to its UI thread and returns at once.
  // Fails only when the script cannot be handed to the web view.
  virtual Result<void> evaluate_script(std::string script) = 0;

  ResourceTable& resources() { return resources_; }

 private:
  ResourceTable resources_;
};

}  // namespace kavrin
