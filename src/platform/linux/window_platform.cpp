// The Linux window backend: GTK top-level windows (native_window.cpp) and
// their WebKitGTK web views (native_webview.cpp).
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <utility>

#include "platform/linux/gtk_backend.hpp"
#include "platform/linux/native_webview.hpp"
#include "platform/loop_thread.hpp"

namespace kavrin::platform::gtk {
namespace {

// GTK windows, web views, dialogs and the desktop for the program, all created on the loop thread.
class GtkWindowPlatform final : public WindowPlatform {
 public:
  bool initialize() override {
    expect_loop_thread();
    // gtk_init_check is tried again on each call until it succeeds; the desktop is made only once
    // the display is open.
    if (!initialized_) initialized_ = gtk_init_check(nullptr, nullptr);
    if (initialized_ && !desktop_) desktop_ = make_desktop();
    return initialized_;
  }
  bool webview_runtime_available() override { return helper_processes_present(); }
  void show_error_dialog(const std::string& title, const std::string& text) override {
    expect_loop_thread();
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                               GTK_BUTTONS_OK, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
  }
  // Made on first use even if initialize() was never called or failed.
  Desktop& desktop() override {
    if (!desktop_) desktop_ = make_desktop();
    return *desktop_;
  }
  Result<std::shared_ptr<NativeWindow>> create_window(const NativeWindowOptions& options) override {
    expect_loop_thread();
    // Windows need the display that initialize() opened.
    if (!initialized_) return fail("the display is not open");
    return make_window(options);
  }
  Result<std::shared_ptr<NativeWebView>> create_webview(NativeWindow& window,
                                                        NativeWebViewOptions options) override {
    expect_loop_thread();
    auto webview = make_webview(window, std::move(options));
    // The window is shown only after its web view is in place, so it does not appear empty.
    show_window(window);
    return webview;
  }

 private:
  bool initialized_ = false;
  std::unique_ptr<Desktop> desktop_;
};

}  // namespace
}  // namespace kavrin::platform::gtk

namespace kavrin::platform {
std::unique_ptr<WindowPlatform> make_window_platform() {
  return std::make_unique<gtk::GtkWindowPlatform>();
}
}  // namespace kavrin::platform
