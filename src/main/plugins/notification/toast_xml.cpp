/*
 * Renders toast parameters into the toast XML text: title and body are entity-escaped, the sound
 * name maps to an audio element, and the OS major version picks the binding template.
 */
#include "main/plugins/notification/toast_xml.hpp"

#include <array>

namespace kavrin {

std::string escape_toast_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Works byte by byte, so UTF-8 multi-byte sequences pass through unchanged; the reserve is only
  // a lower bound, as each escape grows the text.
  for (char c : text) {
    switch (c) {
      case '"':
        out += "&quot;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '\'':
        out += "&apos;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string toast_audio_element(const std::optional<std::string>& sound) {
  constexpr std::string_view kSilent = "<audio silent=\"true\" />";
  if (!sound) return std::string(kSilent);
  const std::string& name = *sound;
  // An empty result leaves toast_xml with a line of bare indentation where the audio element would
  // be.
  if (name == "Default") return {};
  if (name == "IM" || name == "Mail" || name == "Reminder" || name == "SMS") {
    return "<audio src=\"ms-winsoundevent:Notification." + name + "\" />";
  }
  // Matching is case-sensitive: "Alarm" and "Call3" map to looping sounds, while "Alarm1",
  // "Alarm11" or "alarm" end up silent.
  for (std::string_view base : {"Alarm", "Call"}) {
    if (!name.starts_with(base)) continue;
    const std::string_view number = std::string_view(name).substr(base.size());
    // The looping sounds are "Alarm", then "Alarm2" to "Alarm10" (no "Alarm1").
    static constexpr std::array<std::string_view, 10> kNumbers = {"",  "2", "3", "4", "5",
                                                                  "6", "7", "8", "9", "10"};
    for (std::string_view n : kNumbers) {
      if (number == n)
        return "<audio src=\"ms-winsoundevent:Notification.Looping." + name + "\" />";
    }
  }
  return std::string(kSilent);
}

std::string toast_xml(const ToastParameters& toast, unsigned os_major_version) {
  // For example, 10 gives ToastGeneric and 6 gives ToastText04.
  const std::string_view template_name = os_major_version > 6 ? "ToastGeneric" : "ToastText04";
  const auto line = [](std::string& out, std::size_t blanks, std::string_view content) {
    // A newline goes only between lines, so the text has neither a leading nor a trailing newline.
    if (!out.empty()) out += '\n';
    out.append(blanks, ' ').append(content);
  };
  // This program never asks for a long duration, a scenario, an image,
  // progress or actions: those parts stay empty.
  std::string xml;
  line(xml, 0, "<toast duration=\"short\" >");
  line(xml, 16, "<visual>");
  line(xml, 20, "<binding template=\"" + std::string(template_name) + "\">");
  line(xml, 24, "");
  line(xml, 24,
       "<text id=\"1\">" + escape_toast_text(toast.title) + "</text><text id=\"2\"></text>" +
           "<text id=\"3\">" + escape_toast_text(toast.body) + "</text>");
  line(xml, 24, "");
  line(xml, 20, "</binding>");
  line(xml, 16, "</visual>");
  line(xml, 16, toast_audio_element(toast.sound));
  line(xml, 16, "");
  line(xml, 12, "</toast>");
  return xml;
}

}  // namespace kavrin
