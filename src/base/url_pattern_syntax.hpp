// The pattern syntax of URL patterns: the tokenizer, the parser that turns one
// component's pattern string into parts, and the normalised pattern string
// that the parts yield.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace kavrin::url_pattern {

enum class TokenType {
  open,    // "{"
  close,   // "}"
  regexp,  // "(...)"
  name,    // ":name"
  character,
  escaped_character,
  other_modifier,  // "?" or "+"
  asterisk,
  end,
  invalid_character,
};

// Strict stops at the first malformed piece; lenient keeps it as an
// invalid-character token so that a constructor string can still be split.
enum class TokenizePolicy { strict, lenient };

struct Token {
  TokenType type;
  std::size_t index;       // where the token starts in the input
  std::string_view value;  // a view into the tokenized input
};

Result<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy);

enum class PartType { fixed_text, regexp, segment_wildcard, full_wildcard };
enum class Modifier { none, optional, zero_or_more, one_or_more };

struct Part {
  PartType type = PartType::fixed_text;
  std::string value;  // the fixed text, or the regexp of a regexp part
  Modifier modifier = Modifier::none;
  std::string name;
  std::string prefix;
  std::string suffix;
};

struct PatternOptions {
  std::string_view delimiter;  // one character, or empty
  std::string_view prefix;     // one character, or empty
};

inline constexpr PatternOptions default_options{"", ""};
inline constexpr PatternOptions hostname_options{".", ""};
inline constexpr PatternOptions pathname_options{"/", "/"};

// Canonicalises fixed text of a component; an error ends the parse.
using EncodingCallback = std::function<Result<std::string>(std::string_view)>;

Result<std::vector<Part>> parse_pattern_string(std::string_view input,
                                               const PatternOptions& options,
                                               const EncodingCallback& encode);

// The component's pattern written back in its shortest standard form.
std::string generate_pattern_string(const std::vector<Part>& parts, const PatternOptions& options);

}  // namespace kavrin::url_pattern
