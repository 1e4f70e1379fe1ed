/*
 * Reads a toast XML document with GMarkup into ToastContent. The callbacks share one Reader:
 * on_start checks the root and opens text capture, on_text collects it, and on_end closes it. The
 * first text element under a binding becomes the title, later non-empty ones join the body line by
 * line, and the toast's audio element picks silence or a named sound event. freedesktop_sound_name
 * maps such an event name to a sound-theme name, or empty when none fits.
 */
#include "platform/linux/toast_document.hpp"

#include <glib.h>

#include <cstring>
#include <vector>

namespace kavrin::platform {
namespace {

struct Reader {
  // Open element names, so a text element counts only when its direct parent is binding.
  std::vector<std::string> stack;  // open element names
  std::vector<std::string> texts;  // the binding's text elements, in order
  bool in_text = false;
  ToastContent content;
};

const char* attribute(const char** names, const char** values, const char* wanted) {
  for (; *names; ++names, ++values) {
    if (std::strcmp(*names, wanted) == 0) return *values;
  }
  return nullptr;
}

void on_start(GMarkupParseContext*, const char* element, const char** names, const char** values,
              gpointer data, GError** error) {
  auto& reader = *static_cast<Reader*>(data);
  const std::string_view name = element;
  // Only the root is checked: a first element other than toast stops parsing with an error.
  if (reader.stack.empty() && name != "toast") {
    g_set_error(error, G_MARKUP_ERROR, G_MARKUP_ERROR_INVALID_CONTENT, "not a toast document");
    return;
  }
  const std::string_view parent = reader.stack.empty() ? std::string_view() : reader.stack.back();
  if (name == "text" && parent == "binding") {
    reader.texts.emplace_back();
    reader.in_text = true;
  } else if (name == "audio" && parent == "toast") {
    const char* silent = attribute(names, values, "silent");
    const char* src = attribute(names, values, "src");
    constexpr std::string_view kScheme = "ms-winsoundevent:";
    // silent wins over src; an src without the ms-winsoundevent: prefix leaves the audio at
    // ToastContent's default.
    if (silent && std::strcmp(silent, "true") == 0) {
      reader.content.audio = ToastAudio::silent;
    } else if (src && std::string_view(src).starts_with(kScheme)) {
      reader.content.audio = ToastAudio::named;
      reader.content.sound_event = std::string(src).substr(kScheme.size());
    }
  }
  reader.stack.emplace_back(name);
}

void on_end(GMarkupParseContext*, const char*, gpointer data, GError**) {
  auto& reader = *static_cast<Reader*>(data);
  reader.stack.pop_back();
  // Any end tag, not only that of text, stops text capture.
  reader.in_text = false;
}

void on_text(GMarkupParseContext*, const char* text, gsize size, gpointer data, GError**) {
  auto& reader = *static_cast<Reader*>(data);
  if (reader.in_text) reader.texts.back().append(text, size);
}

}  // namespace

Result<ToastContent> read_toast_document(std::string_view document) {
  Reader reader;
  const GMarkupParser parser{on_start, on_end, on_text, nullptr, nullptr};
  GMarkupParseContext* context =
      g_markup_parse_context_new(&parser, G_MARKUP_TREAT_CDATA_AS_TEXT, &reader, nullptr);
  GError* error = nullptr;
  bool ok = g_markup_parse_context_parse(context, document.data(),
                                         static_cast<gssize>(document.size()), &error) &&
            g_markup_parse_context_end_parse(context, &error);
  g_markup_parse_context_free(context);
  if (!ok) {
    std::string text = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return fail("the toast document does not load: " + text);
  }
  ToastContent content = std::move(reader.content);
  // e.g. texts Hi, empty, A and B give the title Hi and the body A, newline, B; an empty first
  // text still takes the title.
  for (std::size_t i = 0; i < reader.texts.size(); ++i) {
    if (i == 0) {
      content.title = std::move(reader.texts[0]);
    } else if (!reader.texts[i].empty()) {
      if (!content.body.empty()) content.body += '\n';
      content.body += reader.texts[i];
    }
  }
  return content;
}

std::string freedesktop_sound_name(std::string_view sound_event) {
  if (sound_event == "Notification.IM" || sound_event == "Notification.SMS")
    return "message-new-instant";
  if (sound_event == "Notification.Mail") return "message-new-email";
  if (sound_event == "Notification.Reminder" ||
      sound_event.starts_with("Notification.Looping.Alarm"))
    return "alarm-clock-elapsed";
  if (sound_event.starts_with("Notification.Looping.Call")) return "phone-incoming-call";
  // An event matching none of these names or prefixes gives an empty name.
  return {};
}

}  // namespace kavrin::platform
