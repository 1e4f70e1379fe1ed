/*
 * Parses accelerator texts such as "Ctrl+Shift+S" into a platform::MenuAccelerator.
 * parse_accelerator walks the text from left to right. Each part before a "+" is a modifier that
 * sets one flag, and the last part is the key, which key_name turns into its one spelling.
 * Matching ignores case, and the first bad part ends the parse with a text quoting the whole
 * input.
 */
#include "main/commands/menu/accelerator.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string>

namespace kavrin {
namespace {

// Lower-cases through unsigned char, because std::tolower on a negative char is undefined.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Lower-case spellings mapped to the key name stored in the accelerator; two spellings can share
// one key, as "return" and "enter" both give Enter.
constexpr std::array<std::pair<std::string_view, std::string_view>, 22> named_keys = {{
    {"space", "Space"},         {"enter", "Enter"},   {"return", "Enter"},  {"tab", "Tab"},
    {"backspace", "Backspace"}, {"delete", "Delete"}, {"escape", "Escape"}, {"esc", "Escape"},
    {"insert", "Insert"},       {"home", "Home"},     {"end", "End"},       {"pageup", "PageUp"},
    {"pagedown", "PageDown"},   {"up", "Up"},         {"down", "Down"},     {"left", "Left"},
    {"right", "Right"},         {"plus", "Plus"},     {"minus", "Minus"},   {"comma", "Comma"},
    {"period", "Period"},       {"slash", "Slash"},
}};

// The key in its one spelling, or nothing when it is not a key.
std::optional<std::string> key_name(std::string_view text) {
  // A single letter or digit is its own key, upper-cased: "s" gives "S" and "7" stays "7".
  if (text.size() == 1 && std::isalnum(static_cast<unsigned char>(text[0])))
    return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(text[0]))));
  std::string name = lower(text);
  // A function key is "f" followed by one or two digits, so "f12" reaches stoi and "f123" does
  // not.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f' &&
      std::all_of(name.begin() + 1, name.end(), [](unsigned char c) { return std::isdigit(c); })) {
    int number = std::stoi(name.substr(1));
    // Numbers out of range or with a leading zero are refused: "f25", "f0" and "f05" fail here,
    // fall through to the named keys, match none and end as unknown.
    if (number >= 1 && number <= 24 && name[1] != '0') return "F" + std::to_string(number);
  }
  for (auto [spelling, key] : named_keys)
    if (name == spelling) return std::string(key);
  return std::nullopt;
}

}  // namespace

Result<platform::MenuAccelerator> parse_accelerator(std::string_view text) {
  auto invalid = [&](std::string why) {
    return fail("invalid accelerator `" + std::string(text) + "`: " + why);
  };
  platform::MenuAccelerator accelerator;
  std::string_view rest = text;
  for (;;) {
    // Each pass takes the text up to the next "+". In "Ctrl++" the part after the first "+" is
    // empty and is refused, so a plus key must be written "Plus".
    auto plus = rest.find('+');
    // The last part is the key; a trailing "+" would leave it empty.
    std::string_view part = rest.substr(0, plus);
    if (part.empty()) return invalid("empty part");
    // With no "+" left this part is the key. A result is returned only once a key is found, so
    // "Ctrl" alone fails as an unknown key.
    if (plus == std::string_view::npos) {
      auto key = key_name(part);
      if (!key) return invalid("unknown key `" + std::string(part) + "`");
      accelerator.key = std::move(*key);
      return accelerator;
    }
    std::string name = lower(part);
    // Each modifier spelling points at the flag it sets; CmdOrCtrl and CommandOrControl set
    // control.
    bool* flag = nullptr;
    if (name == "ctrl" || name == "control" || name == "cmdorctrl" || name == "commandorcontrol")
      flag = &accelerator.control;
    else if (name == "shift")
      flag = &accelerator.shift;
    else if (name == "alt" || name == "option")
      flag = &accelerator.alt;
    else if (name == "super" || name == "cmd" || name == "command" || name == "meta")
      flag = &accelerator.super;
    if (!flag) return invalid("unknown modifier `" + std::string(part) + "`");
    // Synonyms count as one modifier, so "Ctrl+Control+A" fails as given twice.
    if (*flag) return invalid("modifier `" + std::string(part) + "` given twice");
    *flag = true;
    rest = rest.substr(plus + 1);
  }
}

}  // namespace kavrin
