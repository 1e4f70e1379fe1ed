/*
 * Builds a toast's texts and sound from a notification record, and picks its application identity
 * from the executable's folder.
 */
#include "main/plugins/notification/toast.hpp"

namespace kavrin {

std::string toast_app_id(std::string_view identifier, std::string_view executable_folder,
                         char separator) {
  for (std::string_view profile : {"debug", "release"}) {
    std::string suffix;
    // With '/', the suffix is "/target/debug": "/x/target/debug" matches, but "/x/mytarget/debug"
    // and a bare "target/debug" do not.
    suffix.append(1, separator).append("target").append(1, separator).append(profile);
    if (executable_folder.ends_with(suffix)) return std::string(kDevelopmentToastIdentity);
  }
  return std::string(identifier);
}

ToastParameters toast_parameters(const NotificationRecord& record,
                                 const std::optional<std::string>& product_name,
                                 std::string_view identifier, std::string_view executable_folder,
                                 char separator) {
  ToastParameters toast;
  // Only a missing title falls back to the product name; a present but empty title stays empty.
  toast.title = record.title ? *record.title : product_name.value_or("");
  toast.body = record.body.value_or("");
  toast.sound = record.sound;
  toast.app_id = toast_app_id(identifier, executable_folder, separator);
  return toast;
}

}  // namespace kavrin
