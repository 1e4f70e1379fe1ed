#include "base/window_pattern.hpp"

#include <optional>
#include <utility>

#include "base/utf8.hpp"

namespace kavrin {
namespace {

constexpr std::string_view invalid_range = "invalid range pattern";
constexpr std::string_view invalid_wildcard = "wildcards are either regular `*` or recursive `**`";
constexpr std::string_view invalid_recursive =
    "recursive wildcards must form a single path component";

using Kind = WindowPatternToken::Kind;

bool is_separator(char32_t c) { return c == U'/' || c == U'\\'; }

bool same_char(char32_t a, char32_t b) { return a == b || (is_separator(a) && is_separator(b)); }

Error error_at(std::string_view message, std::size_t position) {
  return fail(std::string(message) + " at position " + std::to_string(position));
}

// A set is read from its start: "x-y" is a range, anything else one member.
std::vector<CharSpecifier> parse_set(const std::u32string& chars, std::size_t from,
                                     std::size_t to) {
  std::vector<CharSpecifier> set;
  for (std::size_t i = from; i < to;) {
    if (i + 2 < to && chars[i + 1] == U'-') {
      set.push_back({chars[i], chars[i + 2], true});
      i += 3;
    } else {
      set.push_back({chars[i], chars[i], false});
      i += 1;
    }
  }
  return set;
}

bool in_set(const std::vector<CharSpecifier>& set, char32_t c) {
  for (const CharSpecifier& member : set) {
    if (member.range ? (member.first <= c && c <= member.last) : same_char(member.first, c)) {
      return true;
    }
  }
  return false;
}

bool token_accepts(const WindowPatternToken& token, char32_t c) {
  switch (token.kind) {
    case Kind::literal:
      return same_char(token.literal, c);
    case Kind::any_char:
      return true;
    case Kind::any_of:
      return in_set(token.set, c);
    case Kind::none_of:
      return !in_set(token.set, c);
    case Kind::any_sequence:
    case Kind::any_recursive_sequence:
      break;
  }
  return false;
}

bool is_wildcard(const WindowPatternToken& token) {
  return token.kind == Kind::any_sequence || token.kind == Kind::any_recursive_sequence;
}

// The states of the match: state t means "the first t tokens are matched".
// Walking the label once over the set of live states keeps the work at
// tokens x characters, where backtracking would be exponential in the stars.
class StateSet {
 public:
  explicit StateSet(const std::vector<WindowPatternToken>& tokens)
      : tokens_(tokens), flags_(tokens.size() + 1, 0) {}

  // Reaching state t; a wildcard there may at once match the empty run.
  void arrive(std::size_t t) {
    for (;;) {
      insert(t);
      if (t == tokens_.size() || !is_wildcard(tokens_[t]) || (flags_[t] & exited)) return;
      flags_[t] |= exited;
      ++t;
    }
  }
  // Staying inside a recursive wildcard that may not end here.
  void stay(std::size_t t) { insert(t); }
  // At the end of the label a recursive wildcard may take the rest.
  void finish() {
    for (std::size_t i = 0; i < live_.size(); ++i) {
      const std::size_t t = live_[i];
      if (t < tokens_.size() && tokens_[t].kind == Kind::any_recursive_sequence) {
        flags_[t] &= static_cast<std::uint8_t>(~exited);
        arrive(t);
      }
    }
  }
  void clear() {
    for (std::size_t t : live_) flags_[t] = 0;
    live_.clear();
  }
  bool empty() const { return live_.empty(); }
  bool contains(std::size_t t) const { return flags_[t] & present; }
  const std::vector<std::size_t>& live() const { return live_; }

 private:
  static constexpr std::uint8_t present = 1;
  static constexpr std::uint8_t exited = 2;

  void insert(std::size_t t) {
    if (flags_[t] & present) return;
    flags_[t] |= present;
    live_.push_back(t);
  }

  const std::vector<WindowPatternToken>& tokens_;
  std::vector<std::uint8_t> flags_;
  std::vector<std::size_t> live_;
};

bool literal_matches(std::string_view text, std::string_view label) {
  if (text.size() != label.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Separators are ASCII and never part of a multi-byte sequence, so a
    // byte comparison is a character comparison here.
    if (text[i] != label[i] && !(is_separator(static_cast<unsigned char>(text[i])) &&
                                 is_separator(static_cast<unsigned char>(label[i])))) {
      return false;
    }
  }
  return true;
}

}  // namespace

Result<WindowPattern> compile_window_pattern(std::string_view text) {
  std::u32string chars;
  for (std::size_t at = 0; at < text.size();) {
    const std::optional<char32_t> c = next_utf8_char(text, at);
    if (!c) return error_at("invalid UTF-8", chars.size());
    chars.push_back(*c);
  }

  WindowPattern pattern;
  pattern.text = std::string(text);
  const std::size_t n = chars.size();
  std::size_t i = 0;
  while (i < n) {
    WindowPatternToken token;
    switch (chars[i]) {
      case U'?':
        token.kind = Kind::any_char;
        ++i;
        break;
      case U'*': {
        const std::size_t start = i;
        while (i < n && chars[i] == U'*') ++i;
        const std::size_t count = i - start;
        if (count >= 3) return error_at(invalid_wildcard, start + 2);
        if (count == 1) {
          token.kind = Kind::any_sequence;
          break;
        }
        if (start > 0 && !is_separator(chars[start - 1])) {
          return error_at(invalid_recursive, start - 1);
        }
        if (i < n) {
          if (!is_separator(chars[i])) return error_at(invalid_recursive, i);
          ++i;  // the separator belongs to the recursive wildcard
        }
        token.kind = Kind::any_recursive_sequence;
        break;
      }
      case U'[': {
        // The first member always belongs to the set, so "[]]" is a set of "]".
        const bool negated = n - i >= 4 && chars[i + 1] == U'!';
        const bool plain = !negated && n - i >= 3 && chars[i + 1] != U'!';
        if (!negated && !plain) return error_at(invalid_range, i);
        const std::size_t first = i + (negated ? 2 : 1);
        const std::size_t close = chars.find(U']', first + 1);
        if (close == std::u32string::npos) return error_at(invalid_range, i);
        token.kind = negated ? Kind::none_of : Kind::any_of;
        token.set = parse_set(chars, first, close);
        i = close + 1;
        break;
      }
      default:
        token.kind = Kind::literal;
        token.literal = chars[i];
        ++i;
        break;
    }
    if (token.kind != Kind::literal) pattern.literal_only = false;
    pattern.tokens.push_back(std::move(token));
  }
  return pattern;
}

bool label_matches(const WindowPattern& pattern, std::string_view label) {
  if (pattern.literal_only) return literal_matches(pattern.text, label);

  const std::vector<WindowPatternToken>& tokens = pattern.tokens;
  StateSet first(tokens);
  StateSet second(tokens);
  StateSet* current = &first;
  StateSet* next = &second;
  current->arrive(0);
  for (std::size_t at = 0; at < label.size();) {
    const std::optional<char32_t> c = next_utf8_char(label, at);
    if (!c) return false;
    next->clear();
    for (std::size_t t : current->live()) {
      if (t == tokens.size()) continue;
      const WindowPatternToken& token = tokens[t];
      if (token.kind == Kind::any_sequence) {
        next->arrive(t);
      } else if (token.kind == Kind::any_recursive_sequence) {
        // Past its empty run, "**" ends only right after a separator.
        if (is_separator(*c)) {
          next->arrive(t);
        } else {
          next->stay(t);
        }
      } else if (token_accepts(token, *c)) {
        next->arrive(t + 1);
      }
    }
    std::swap(current, next);
    if (current->empty()) return false;
  }
  current->finish();
  return current->contains(tokens.size());
}

}  // namespace kavrin
