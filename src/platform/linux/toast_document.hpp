// Reading a toast document back into what a Linux notification can carry:
// its texts and its audio choice.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace kavrin::platform {

enum class ToastAudio {
  system_default,  // no audio element: the system's own sound
  silent,          // <audio silent="true" />
  named,           // <audio src="ms-winsoundevent:..." />
};

struct ToastContent {
  std::string title;  // the first text element of the binding
  std::string body;   // the later non-empty text elements, one per line
  ToastAudio audio = ToastAudio::system_default;
  std::string sound_event;  // for `named`: the src after "ms-winsoundevent:"
};

// Parses the document as XML. Fails for a document that is not well formed or
// whose root is not a toast element.
Result<ToastContent> read_toast_document(std::string_view document);

// The freedesktop sound-theme name closest to a Windows sound event
// ("Notification.Mail" gives "message-new-email"); empty when none fits.
std::string freedesktop_sound_name(std::string_view sound_event);

}  // namespace kavrin::platform
