/*
 * Joins shell windows and their web views to the event loop. add_window wires the native close and
 * destroy callbacks; close_requested lets a listening page hold a close back; window_destroyed
 * clears the window and its web views from both registries and asks the loop to exit after the
 * last window. ShellWebView carries scripts to the loop's thread.
 */
#include "main/app/window/window_shell.hpp"

namespace kavrin {

WindowShell::WindowShell(platform::EventLoop& loop, platform::Desktop& desktop,
                         WebViewRegistry& webviews, WindowRegistry& windows, Spawn spawn)
    : loop_(loop), desktop_(desktop), webviews_(webviews), spawn_(std::move(spawn)), windows_(windows) {}

void WindowShell::add_window(const std::shared_ptr<ShellWindow>& window) {
  // The loop is set before the window joins the table, so a command that finds it there can post
  // at once.
  window->set_loop(loop_);
  windows_.add(window);
  std::string label = window->label();
  // The callbacks capture the label and look the window up again, so a destroy event for a window
  // no longer in the table does nothing.
  window->native().on_close_requested([this, label] { return close_requested(label); });
  window->native().on_destroyed([this, label] { window_destroyed(label); });
}

bool WindowShell::close_requested(const std::string& label) {
  if (hooks_.is_listened && hooks_.is_listened(close_requested_event, label)) {
    emit_to_window(close_requested_event, label, nullptr);
    // False holds the close back, and the listening page decides what happens next.
    return false;
  }
  return true;
}

void WindowShell::keep_webview(std::shared_ptr<WebView> webview) {
  std::lock_guard lock(kept_mutex_);
  auto label = webview->label();
  // The registry holds only weak references, so this strong one keeps the web view alive until its
  // window is destroyed; a later web view of the same label replaces it.
  kept_.insert_or_assign(std::move(label), std::move(webview));
}

void WindowShell::window_destroyed(const std::string& label) {
  auto window = find_shell_window(windows_, label);
  if (!window) return;
  const auto webview_labels = window->webview_labels();
  for (const auto& webview : webview_labels) {
    webviews_.remove(webview);
    std::lock_guard lock(kept_mutex_);
    kept_.erase(webview);
  }
  windows_.remove(label);
  // By label: the web views have left the registry already.
  if (hooks_.webview_removed)
    for (const auto& webview : webview_labels) hooks_.webview_removed(webview);
  // The last window gone ends the program the orderly way, through the
  // exit request and the exit event.
  if (windows_.empty()) loop_.request_exit(0);
}

ShellWebView::ShellWebView(std::string label, std::string window_label, platform::EventLoop& loop,
                           std::shared_ptr<platform::NativeWebView> native)
    : label_(std::move(label)),
      window_label_(std::move(window_label)),
      loop_(loop),
      native_(std::move(native)) {}

Result<void> ShellWebView::evaluate_script(std::string script) {
  std::weak_ptr<platform::NativeWebView> weak = native_;
  // The task holds a weak reference, so a queued script does not keep the native web view alive;
  // if it has gone by the time the task runs, the script is dropped.
  bool posted = loop_.post([weak, script = std::move(script)] {
    if (auto native = weak.lock()) native->evaluate_script(script);
  });
  if (!posted) return fail("runtime error: event loop closed");
  return {};
}

}  // namespace kavrin
