/*
 * Compiles one URL pattern component and tests text against it. compile_component parses the
 * pattern into parts. choose_matcher reduces those parts to a literal or a single-wildcard
 * matcher, and generate_pattern_string supplies the normalised text. canonicalize_protocol and
 * matches_special_scheme serve the protocol component: the first reads fixed protocol text by
 * parsing a URL built from it, and the second asks whether a compiled protocol can match a special
 * scheme.
 */
#include "base/url_pattern_component.hpp"

#include <array>

#include "base/url.hpp"

namespace kavrin::url_pattern {
namespace {

constexpr std::array<std::string_view, 6> special_schemes{"ftp",   "file", "http",
                                                          "https", "ws",   "wss"};

// The matcher that a part list allows: literal, or one wildcard between a
// literal prefix and suffix. False for anything else (a regexp group, a
// modifier, a second wildcard), which only a regular expression could match.
bool choose_matcher(CompiledComponent& c, const std::vector<Part>& parts,
                    const PatternOptions& options) {
  auto plain_text = [](const Part& p) {
    return p.type == PartType::fixed_text && p.modifier == Modifier::none;
  };
  // Plain fixed text at either end is peeled off, and what remains decides the kind. A single
  // fixed part, or no parts at all, gives a literal; an empty list gives the literal "".
  std::size_t first = 0, last = parts.size();
  std::string prefix, suffix;
  if (first < last && plain_text(parts[first])) prefix = parts[first++].value;
  if (first < last && plain_text(parts[last - 1])) suffix = parts[--last].value;
  if (first == last) {
    c.kind = MatcherKind::literal;
    c.prefix = prefix + suffix;
    return true;
  }
  const Part& only = parts[first];
  if (last - first == 1 && only.modifier == Modifier::none &&
      (only.type == PartType::full_wildcard || only.type == PartType::segment_wildcard)) {
    c.kind = only.type == PartType::full_wildcard ? MatcherKind::any : MatcherKind::segment;
    // The wildcard's own prefix and suffix join the outer fixed text. An empty delimiter option
    // becomes 0, which lets a segment wildcard take any non-empty middle.
    c.prefix = prefix + only.prefix;
    c.suffix = only.suffix + suffix;
    c.delimiter = options.delimiter.empty() ? 0 : options.delimiter[0];
    return true;
  }
  return false;
}

}  // namespace

bool CompiledComponent::matches(std::string_view text) const {
  if (kind == MatcherKind::literal) return text == prefix;
  // The length test keeps the prefix and suffix from overlapping. With prefix "ab" and suffix
  // "ba", the text "aba" fails even though it starts and ends with both.
  if (text.size() < prefix.size() + suffix.size() || !text.starts_with(prefix) ||
      !text.ends_with(suffix)) {
    return false;
  }
  // A full wildcard accepts an empty middle: with prefix "a" and no suffix, "a" itself matches.
  if (kind == MatcherKind::any) return true;
  auto middle = text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
  return !middle.empty() && (delimiter == 0 || middle.find(delimiter) == std::string_view::npos);
}

Result<CompiledComponent> compile_component(std::string_view input, const PatternOptions& options,
                                            const EncodingCallback& encode) {
  auto parts = parse_pattern_string(input, options, encode);
  if (!parts) return std::move(parts).take_error();
  CompiledComponent c;
  if (!choose_matcher(c, *parts, options)) {
    return fail("invalid URL pattern: " + std::string(input) +
                " needs a regular expression, which is not supported (a component may hold "
                "fixed text around one wildcard without a modifier)");
  }
  c.pattern = generate_pattern_string(*parts, options);
  return c;
}

Result<std::string> canonicalize_protocol(std::string_view value) {
  if (value.empty()) return std::string();
  // The value is read as the scheme of a throwaway URL, which lower-cases it: "HTTPS" gives
  // "https". Text that cannot start a URL fails.
  auto url = parse_url(std::string(value) + "://dummy.invalid/");
  if (!url) return fail("invalid URL pattern: invalid protocol " + std::string(value));
  return url->scheme;
}

bool matches_special_scheme(const CompiledComponent& protocol) {
  for (auto scheme : special_schemes) {
    // A wildcard protocol such as "*" already matches "ftp", so it counts as special.
    if (protocol.matches(scheme)) return true;
  }
  return false;
}

}  // namespace kavrin::url_pattern
