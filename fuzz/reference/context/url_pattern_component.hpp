// Frozen copy of src/context/url_pattern_component.hpp at c84fc29, made by fuzz/reference/freeze.sh.
// One compiled component of a URL pattern (protocol, hostname, pathname, ...):
// its normalised pattern string, its regular expression and the matcher used
// to test a URL's text against it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "context/result.hpp"
#include "reference/context/url_pattern_regex.hpp"
#include "reference/context/url_pattern_syntax.hpp"

namespace kavrin::reference::url_pattern {

inline int regex_components = 0;

enum class MatcherKind {
  literal,  // the text equals `prefix`
  any,      // `prefix`, any text, `suffix`
  segment,  // `prefix`, a non-empty text without `delimiter`, `suffix`
  regex,    // the regular expression, for every other part list
};

struct CompiledComponent {
  std::string pattern;  // normalised pattern string
  std::string regexp;   // regular expression source
  MatcherKind kind = MatcherKind::literal;
  std::string prefix;
  std::string suffix;
  char delimiter = 0;
  std::optional<Regex> regex;  // built only when kind is regex

  // Never allocates for the literal and wildcard kinds.
  bool matches(std::string_view text) const;
};

Result<CompiledComponent> compile_component(std::string_view input, const PatternOptions& options,
                                            const EncodingCallback& encode);

// Canonicalises fixed protocol text the way a URL's scheme is read.
Result<std::string> canonicalize_protocol(std::string_view value);

// True when the component matches one of the special schemes (http, https, ...).
bool matches_special_scheme(const CompiledComponent& protocol);

}  // namespace kavrin::reference::url_pattern
