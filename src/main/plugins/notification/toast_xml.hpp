// The toast document: the XML text handed to the Windows toast notifier, and
// read back by the Linux notifier. A pure function of its inputs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "main/plugins/notification/toast.hpp"

namespace kavrin {

// Replaces exactly " & ' < > by their entity references; all else stays.
std::string escape_toast_text(std::string_view text);

// The audio element for a sound name: silent for none or an unknown name,
// nothing at all (the system's default sound) for "Default".
std::string toast_audio_element(const std::optional<std::string>& sound);

// `os_major_version` picks the template: "ToastGeneric" above 6, else
// "ToastText04".
std::string toast_xml(const ToastParameters& toast, unsigned os_major_version);

}  // namespace kavrin
