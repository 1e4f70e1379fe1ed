// Frozen copy of src/context/url_pattern_component.cpp at c84fc29, made by fuzz/reference/freeze.sh.
#include "reference/context/url_pattern_component.hpp"

#include <array>

#include "reference/context/url.hpp"

namespace kavrin::reference::url_pattern {
namespace {

// The state walk costs the text length times the program size; beyond this
// length a text counts as not matching, which keeps a bridge check's cost
// small whatever the page's URL.
constexpr std::size_t max_regex_input = 2048;

constexpr std::array<std::string_view, 6> special_schemes{"ftp",   "file", "http",
                                                          "https", "ws",   "wss"};

// The matcher that a part list allows: literal, or one wildcard between a
// literal prefix and suffix; anything else needs the regular expression.
void choose_matcher(CompiledComponent& c, const std::vector<Part>& parts,
                    const PatternOptions& options) {
  auto plain_text = [](const Part& p) {
    return p.type == PartType::fixed_text && p.modifier == Modifier::none;
  };
  std::size_t first = 0, last = parts.size();
  std::string prefix, suffix;
  if (first < last && plain_text(parts[first])) prefix = parts[first++].value;
  if (first < last && plain_text(parts[last - 1])) suffix = parts[--last].value;
  if (first == last) {
    c.kind = MatcherKind::literal;
    c.prefix = prefix + suffix;
    return;
  }
  const Part& only = parts[first];
  if (last - first == 1 && only.modifier == Modifier::none &&
      (only.type == PartType::full_wildcard || only.type == PartType::segment_wildcard)) {
    c.kind = only.type == PartType::full_wildcard ? MatcherKind::any : MatcherKind::segment;
    c.prefix = prefix + only.prefix;
    c.suffix = only.suffix + suffix;
    c.delimiter = options.delimiter.empty() ? 0 : options.delimiter[0];
    return;
  }
  c.kind = MatcherKind::regex;
  ++regex_components;
}

}  // namespace

bool CompiledComponent::matches(std::string_view text) const {
  switch (kind) {
    case MatcherKind::literal:
      return text == prefix;
    case MatcherKind::regex:
      return text.size() <= max_regex_input && regex->full_match(text);
    case MatcherKind::any:
    case MatcherKind::segment:
      break;
  }
  if (text.size() < prefix.size() + suffix.size() || !text.starts_with(prefix) ||
      !text.ends_with(suffix)) {
    return false;
  }
  if (kind == MatcherKind::any) return true;
  auto middle = text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
  return !middle.empty() && (delimiter == 0 || middle.find(delimiter) == std::string_view::npos);
}

Result<CompiledComponent> compile_component(std::string_view input, const PatternOptions& options,
                                            const EncodingCallback& encode) {
  auto parts = parse_pattern_string(input, options, encode);
  if (!parts) return std::move(parts).take_error();
  CompiledComponent c;
  c.regexp = generate_regular_expression(*parts, options);
  c.pattern = generate_pattern_string(*parts, options);
  choose_matcher(c, *parts, options);
  // Only a component that needs its regular expression pays for building it;
  // the others are made of escaped text and fixed groups and always compile.
  if (c.kind == MatcherKind::regex) {
    auto regex = Regex::compile(c.regexp);
    if (!regex) {
      return fail("invalid URL pattern: invalid regular expression " + c.regexp + " (" +
                  regex.error() + ")");
    }
    c.regex.emplace(std::move(*regex));
  }
  return c;
}

Result<std::string> canonicalize_protocol(std::string_view value) {
  if (value.empty()) return std::string();
  auto url = parse_url(std::string(value) + "://dummy.invalid/");
  if (!url) return fail("invalid URL pattern: invalid protocol " + std::string(value));
  return url->scheme;
}

bool matches_special_scheme(const CompiledComponent& protocol) {
  for (auto scheme : special_schemes) {
    if (protocol.matches(scheme)) return true;
  }
  return false;
}

}  // namespace kavrin::reference::url_pattern
