// One compiled component of a URL pattern (protocol, hostname, pathname, ...):
// its normalised pattern string and the matcher used to test a URL's text
// against it. Only literal and single-wildcard matchers exist: a component
// that would need a regular expression is refused, since no pattern that the
// grants use needs one.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/url_pattern_syntax.hpp"

namespace kavrin::url_pattern {

enum class MatcherKind {
  literal,  // the text equals `prefix`
  any,      // `prefix`, any text, `suffix`
  segment,  // `prefix`, a non-empty text without `delimiter`, `suffix`
};

struct CompiledComponent {
  std::string pattern;  // normalised pattern string
  MatcherKind kind = MatcherKind::literal;
  std::string prefix;
  std::string suffix;
  char delimiter = 0;

  // Never allocates.
  bool matches(std::string_view text) const;
};

// Fails with "invalid URL pattern: <input> needs a regular expression, which
// is not supported (...)" when the part list is more than fixed text around
// one wildcard without a modifier: a regexp group, a modifier, or a second
// wildcard.
Result<CompiledComponent> compile_component(std::string_view input, const PatternOptions& options,
                                            const EncodingCallback& encode);

// Canonicalises fixed protocol text the way a URL's scheme is read.
Result<std::string> canonicalize_protocol(std::string_view value);

// True when the component matches one of the special schemes (http, https, ...).
bool matches_special_scheme(const CompiledComponent& protocol);

}  // namespace kavrin::url_pattern
