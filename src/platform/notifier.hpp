// The system's toast notifier: shows a toast document under an application
// identity. On Windows the document goes to the WinRT toast notifier of that
// identity. On Linux the document is read and the toast goes to the desktop's
// notification daemon through libnotify.
#pragma once

#include <memory>
#include <string_view>

#include "base/result.hpp"

namespace kavrin::platform {

class ToastNotifier {
 public:
  virtual ~ToastNotifier() = default;

  // Fails with a text when the document does not load or the system does not
  // take the toast. Callable from any thread.
  virtual Result<void> show(std::string_view app_id, std::string_view document) = 0;
};

// The notifier of the platform the program runs on.
std::shared_ptr<ToastNotifier> make_toast_notifier();

// The system's major version number, by which the toast template is chosen
// (RtlGetVersion on Windows). Linux has no such number and reports 10: the
// Linux notifier reads the template of current Windows.
unsigned os_major_version();

}  // namespace kavrin::platform
