// Glob patterns over window and web-view labels. Grants name the windows they
// apply to with these; the only one compiled in is "main".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace kavrin {

// One member of a "[...]" set: a single character, or an inclusive range.
struct CharSpecifier {
  char32_t first = 0;
  char32_t last = 0;
  bool range = false;

  friend bool operator==(const CharSpecifier&, const CharSpecifier&) = default;
};

struct WindowPatternToken {
  enum class Kind : std::uint8_t {
    literal,                 // one character ("/" and "\" count as equal)
    any_char,                // "?"
    any_sequence,            // "*"
    any_recursive_sequence,  // "**" as a whole path component
    any_of,                  // "[set]"
    none_of,                 // "[!set]"
  };

  Kind kind = Kind::literal;
  char32_t literal = 0;            // for Kind::literal
  std::vector<CharSpecifier> set;  // for Kind::any_of and Kind::none_of

  friend bool operator==(const WindowPatternToken&, const WindowPatternToken&) = default;
};

struct WindowPattern {
  std::string text;
  std::vector<WindowPatternToken> tokens;
  // True when every token is a literal: matching is then a plain comparison of
  // `text` with the label, which is the case of "main" on every bridge call.
  bool literal_only = true;

  friend bool operator==(const WindowPattern&, const WindowPattern&) = default;
};

// Compiles `text` (UTF-8). An error reads "<message> at position <n>", where n
// counts characters from 0 and the message is one of
//   "invalid range pattern"
//   "wildcards are either regular `*` or recursive `**`"
//   "recursive wildcards must form a single path component"
// or, for text that is not UTF-8, "invalid UTF-8".
Result<WindowPattern> compile_window_pattern(std::string_view text);

// True when `pattern` matches the whole of `label`. Case counts; wildcards
// match path separators too. A label that is not UTF-8 matches nothing.
// The work is bounded by tokens x characters, whatever the pattern.
bool label_matches(const WindowPattern& pattern, std::string_view label);

}  // namespace kavrin
