/*
 * Builds script text from values: a string as a JSON string literal, JSON text wrapped in a
 * JSON.parse call, bytes as a JSON array of numbers, and placeholders filled in a script template.
 * The functions are independent and keep no state.
 */
#include "main/app/bridge/script_text.hpp"

#include <nlohmann/json.hpp>

namespace kavrin {

std::string to_json_text(std::string_view text) {
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string json_to_script_value(std::string_view json_text) {
  std::string out = "JSON.parse('";
  out.reserve(json_text.size() + 16);
  for (char c : json_text) {
    // The JSON text sits inside a single-quoted script string, so escaping these two makes that
    // string read back as the exact JSON text, and an apostrophe cannot close it early.
    if (c == '\\' || c == '\'') out.push_back('\\');
    out.push_back(c);
  }
  out += "')";
  return out;
}

std::string replace_all(std::string_view text, std::string_view placeholder,
                        std::string_view replacement) {
  // An empty placeholder is found at every position, so the loop would never advance; the text is
  // returned unchanged instead.
  if (placeholder.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t at = text.find(placeholder); at != std::string_view::npos;
       at = text.find(placeholder, from)) {
    out.append(text, from, at - from);
    out.append(replacement);
    from = at + placeholder.size();
  }
  out.append(text, from);
  return out;
}

std::string bytes_as_json_array(std::span<const std::uint8_t> bytes) {
  std::string text = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) text += ',';
    text += std::to_string(bytes[i]);
  }
  return text + "]";
}

}  // namespace kavrin
