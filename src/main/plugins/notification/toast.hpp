// What a toast shows and under which application identity, derived from a
// page's notification record.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "main/plugins/notification/notification_record.hpp"

namespace kavrin {

#ifdef _WIN32
inline constexpr char kNativePathSeparator = '\\';
#else
inline constexpr char kNativePathSeparator = '/';
#endif

// A development build (run from target/debug or target/release) is not
// registered under the application identifier, so its toasts borrow the
// identity of a program every Windows install has registered.
inline constexpr std::string_view kDevelopmentToastIdentity =
    "{1AC14E77-02E7-4E5D-B744-2EB1AE5198B7}\\WindowsPowerShell\\v1.0\\powershell.exe";

struct ToastParameters {
  std::string title;  // empty when there is neither a title nor a product name
  std::string body;
  std::optional<std::string> sound;
  std::string app_id;
};

// `executable_folder` is the folder of the running executable, whose path
// parts are joined by `separator`.
std::string toast_app_id(std::string_view identifier, std::string_view executable_folder,
                         char separator = kNativePathSeparator);

ToastParameters toast_parameters(const NotificationRecord& record,
                                 const std::optional<std::string>& product_name,
                                 std::string_view identifier, std::string_view executable_folder,
                                 char separator = kNativePathSeparator);

}  // namespace kavrin
