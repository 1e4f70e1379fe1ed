// Reads a text element back out of a toast document, undoing the five entity
// references, as a notifier that shows the document would.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kavrin::fuzz {

inline std::optional<std::string> toast_text_element(std::string_view xml, std::string_view id) {
  const std::string open = "<text id=\"" + std::string(id) + "\">";
  const std::size_t start = xml.find(open);
  if (start == std::string_view::npos) return std::nullopt;
  const std::size_t from = start + open.size();
  const std::size_t end = xml.find("</text>", from);
  if (end == std::string_view::npos) return std::nullopt;

  std::string text;
  for (std::size_t i = from; i < end;) {
    if (xml[i] != '&') {
      if (xml[i] == '<' || xml[i] == '>' || xml[i] == '"') return std::nullopt;  // markup leaked
      text += xml[i++];
      continue;
    }
    bool known = false;
    for (auto [entity, c] : {std::pair<std::string_view, char>{"&quot;", '"'},
                             {"&amp;", '&'},
                             {"&apos;", '\''},
                             {"&lt;", '<'},
                             {"&gt;", '>'}}) {
      if (xml.substr(i, entity.size()) == entity) {
        text += c;
        i += entity.size();
        known = true;
        break;
      }
    }
    if (!known) return std::nullopt;
  }
  return text;
}

}  // namespace kavrin::fuzz
