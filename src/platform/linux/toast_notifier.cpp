// Toasts through the desktop's notification daemon. libnotify keeps one
// process-wide connection and application name and is not made for
// concurrent callers, so every call into it is made under one lock.
#include <libnotify/notify.h>

#include <mutex>
#include <string>

#include "platform/linux/toast_document.hpp"
#include "platform/notifier.hpp"

namespace kavrin::platform {
namespace {

// Whether the daemon reads markup in bodies; the body is then escaped, as a
// toast shows its texts literally.
bool server_reads_body_markup() {
  GList* caps = notify_get_server_caps();
  bool markup = false;
  for (GList* cap = caps; cap; cap = cap->next) {
    if (std::string_view(static_cast<const char*>(cap->data)) == "body-markup") markup = true;
  }
  g_list_free_full(caps, g_free);
  return markup;
}

class LibnotifyNotifier final : public ToastNotifier {
 public:
  Result<void> show(std::string_view app_id, std::string_view document) override {
    auto content = read_toast_document(document);
    if (!content) return std::move(content).take_error();
    const std::string identity(app_id);

    std::lock_guard lock(mutex_);
    // The identity of the first toast names the process to the daemon; each
    // toast then carries its own.
    if (!notify_is_initted() && !notify_init(identity.c_str()))
      return fail("the notification service could not be initialised");

    std::string body = content->body;
    if (!body.empty() && server_reads_body_markup()) {
      gchar* escaped = g_markup_escape_text(body.data(), static_cast<gssize>(body.size()));
      body = escaped;
      g_free(escaped);
    }
    NotifyNotification* toast =
        notify_notification_new(content->title.c_str(), body.c_str(), nullptr);
    notify_notification_set_app_name(toast, identity.c_str());
    if (content->audio == ToastAudio::silent) {
      notify_notification_set_hint(toast, "suppress-sound", g_variant_new_boolean(TRUE));
    } else if (content->audio == ToastAudio::named) {
      const std::string sound = freedesktop_sound_name(content->sound_event);
      if (!sound.empty())
        notify_notification_set_hint(toast, "sound-name", g_variant_new_string(sound.c_str()));
    }
    GError* error = nullptr;
    const bool shown = notify_notification_show(toast, &error);
    g_object_unref(toast);
    if (!shown) {
      std::string text = error ? error->message : "the notification was not shown";
      if (error) g_error_free(error);
      return fail(std::move(text));
    }
    return {};
  }

 private:
  std::mutex mutex_;
};

}  // namespace

std::shared_ptr<ToastNotifier> make_toast_notifier() {
  // One per process: libnotify's state is process-wide anyway.
  static const std::shared_ptr<ToastNotifier> notifier = std::make_shared<LibnotifyNotifier>();
  return notifier;
}

unsigned os_major_version() { return 10; }

}  // namespace kavrin::platform
