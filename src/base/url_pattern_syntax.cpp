/*
 * Turns one URL-pattern component string into a list of parts, and writes parts back as a pattern
 * string. tokenize splits the input into tokens whose values are views into that input, so the
 * tokens must not outlive it. parse_pattern_string tokenizes strictly and hands the tokens to
 * PatternParser, which walks them once. The parser gathers adjacent fixed text in a pending buffer
 * and emits a part at each group, name, regexp or wildcard. Fixed text, prefixes and suffixes pass
 * through the encoding callback, and its error ends the parse. generate_pattern_string reverses
 * this, adding braces and escapes only where the plain form would tokenize into different parts.
 */
#include "base/url_pattern_syntax.hpp"

#include <optional>

namespace kavrin::url_pattern {
namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Names are ASCII identifiers here; the system's patterns need no others.
bool is_name_char(char c, bool first) {
  // A name may start with a letter, '$' or '_', and digits are allowed only after the first
  // character, so the digit-only names generated for unnamed groups can never equal a written
  // name.
  bool start = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '$' || c == '_';
  return first ? start : start || is_ascii_digit(c);
}

// Escapes regexp metacharacters and '/' with a backslash, so a delimiter such as '.' is taken
// literally inside the character class built by segment_wildcard.
std::string escape_regexp(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::string_view(".+*?^${}()[]|/\\").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// Escapes every character the tokenizer treats as syntax, so text written back tokenizes again as
// plain or escaped characters only.
std::string escape_pattern(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::string_view("+*?:{}()\\").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

std::string_view modifier_text(Modifier m) {
  switch (m) {
    case Modifier::optional:
      return "?";
    case Modifier::zero_or_more:
      return "*";
    case Modifier::one_or_more:
      return "+";
    case Modifier::none:
      break;
  }
  return "";
}

// The regexp a bare name stands for: one or more characters other than the delimiter, matched
// lazily; under pathname options this is "[^\/]+?".
std::string segment_wildcard(const PatternOptions& options) {
  return "[^" + escape_regexp(options.delimiter) + "]+?";
}

constexpr std::string_view full_wildcard = ".*";

// Holds the tokens, the index of the next one, fixed text not yet emitted and the parts built so
// far. options_ and encode_ are references, so the parser must not outlive the objects it was
// built from. run moves parts_ out, so it is meant to be called once.
class PatternParser {
 public:
  PatternParser(std::vector<Token> tokens, const PatternOptions& options,
                const EncodingCallback& encode)
      : tokens_(std::move(tokens)),
        options_(options),
        encode_(encode),
        segment_(segment_wildcard(options)) {}

  Result<std::vector<Part>> run();

 private:
  // Advances only when the type matches; otherwise nothing is consumed, which lets callers probe
  // for optional tokens one after another.
  const Token* try_consume(TokenType type) {
    if (index_ < tokens_.size() && tokens_[index_].type == type) return &tokens_[index_++];
    return nullptr;
  }
  // An asterisk counts as a wildcard only when no name precedes it. In ":id*" it is left for
  // try_consume_modifier and makes id zero-or-more, while a lone "*" becomes a full wildcard.
  const Token* try_consume_regexp_or_wildcard(const Token* name) {
    const Token* token = try_consume(TokenType::regexp);
    if (!name && !token) token = try_consume(TokenType::asterisk);
    return token;
  }
  const Token* try_consume_modifier() {
    const Token* token = try_consume(TokenType::other_modifier);
    return token ? token : try_consume(TokenType::asterisk);
  }
  // An escaped token's value is the character after the backslash, so the tokens of "a\{b" give
  // "a{b".
  std::string consume_text() {
    std::string out;
    while (true) {
      const Token* t = try_consume(TokenType::character);
      if (!t) t = try_consume(TokenType::escaped_character);
      if (!t) break;
      out += t->value;
    }
    return out;
  }
  Result<void> flush_pending();
  Result<void> add_part(std::string prefix, const Token* name, const Token* regexp_or_wildcard,
                        std::string suffix, const Token* modifier);

  std::vector<Token> tokens_;
  const PatternOptions& options_;
  const EncodingCallback& encode_;
  std::string segment_;
  std::vector<Part> parts_;
  // Consecutive characters collect here and become one fixed-text part, so "abc" yields one part,
  // not three.
  std::string pending_;
  std::size_t index_ = 0;
  // Each group without a written name takes the next decimal string, starting at "0".
  int next_numeric_name_ = 0;
};

// An empty buffer adds no part, so this never emits empty fixed text. On an encoding error the
// buffer is kept and the error is returned.
Result<void> PatternParser::flush_pending() {
  if (pending_.empty()) return {};
  auto encoded = encode_(pending_);
  if (!encoded) return std::move(encoded).take_error();
  pending_.clear();
  Part part;
  part.value = std::move(*encoded);
  parts_.push_back(std::move(part));
  return {};
}

Result<void> PatternParser::add_part(std::string prefix, const Token* name,
                                     const Token* regexp_or_wildcard, std::string suffix,
                                     const Token* modifier_token) {
  // The token holds "?", "*" or "+"; anything other than "?" or "*" is taken as one-or-more.
  Modifier modifier = Modifier::none;
  if (modifier_token) {
    modifier = modifier_token->value == "?"   ? Modifier::optional
               : modifier_token->value == "*" ? Modifier::zero_or_more
                                              : Modifier::one_or_more;
  }
  // A braced group with only text and no modifier, such as "{abc}", is plain text: it joins the
  // pending buffer and merges with the fixed text around it.
  if (!name && !regexp_or_wildcard && modifier == Modifier::none) {
    pending_ += prefix;
    return {};
  }
  // Pending text comes before this part in the input, so it must be emitted first to keep the
  // parts in order.
  if (auto flushed = flush_pending(); !flushed) return flushed;
  // A braced text group with a modifier, such as "{abc}?", becomes one fixed-text part carrying
  // the modifier; "{}?" adds no part.
  if (!name && !regexp_or_wildcard) {
    if (prefix.empty()) return {};
    auto encoded = encode_(prefix);
    if (!encoded) return std::move(encoded).take_error();
    Part part;
    part.value = std::move(*encoded);
    part.modifier = modifier;
    parts_.push_back(std::move(part));
    return {};
  }
  Part part;
  part.modifier = modifier;
  std::string regexp;
  if (!regexp_or_wildcard) {
    regexp = segment_;
  } else if (regexp_or_wildcard->type == TokenType::asterisk) {
    regexp = full_wildcard;
  } else {
    regexp = regexp_or_wildcard->value;
  }
  // The type is decided from the regexp text. A written "([^\/]+?)" under pathname options, or a
  // written "(.*)", yields the same part as ":name" or "*", and only other regexps keep their text
  // in value.
  if (regexp == segment_) {
    part.type = PartType::segment_wildcard;
  } else if (regexp == full_wildcard) {
    part.type = PartType::full_wildcard;
  } else {
    part.type = PartType::regexp;
    part.value = std::move(regexp);
  }
  if (name) {
    part.name = name->value;
  } else {
    // For example, "(a)/(b)" names its groups "0" and "1".
    part.name = std::to_string(next_numeric_name_++);
  }
  // Names must be unique among non-fixed parts, so ":id/:id" fails here; fixed-text parts have
  // empty names and are skipped.
  for (const auto& other : parts_) {
    if (other.type != PartType::fixed_text && other.name == part.name) {
      return fail("invalid URL pattern: duplicate group name " + part.name);
    }
  }
  // Prefix and suffix get the same encoding as pending text; if either fails, no part is added.
  auto encoded_prefix = encode_(prefix);
  if (!encoded_prefix) return std::move(encoded_prefix).take_error();
  auto encoded_suffix = encode_(suffix);
  if (!encoded_suffix) return std::move(encoded_suffix).take_error();
  part.prefix = std::move(*encoded_prefix);
  part.suffix = std::move(*encoded_suffix);
  parts_.push_back(std::move(part));
  return {};
}

Result<std::vector<Part>> PatternParser::run() {
  // Each pass consumes at least one token or returns, and the end token is last, so the loop stops
  // once end is consumed.
  while (index_ < tokens_.size()) {
    // A character directly before a name, regexp or wildcard is a candidate prefix for that part.
    const Token* character = try_consume(TokenType::character);
    const Token* name = try_consume(TokenType::name);
    const Token* regexp_or_wildcard = try_consume_regexp_or_wildcard(name);
    if (name || regexp_or_wildcard) {
      std::string prefix = character ? std::string(character->value) : std::string();
      // Only the options' prefix character may stay a prefix. Under hostname options "a:b" sends
      // "a" to pending text and gives b an empty prefix, while under pathname options "/:id" keeps
      // "/" as the prefix of id.
      if (!prefix.empty() && prefix != options_.prefix) {
        pending_ += prefix;
        prefix.clear();
      }
      // Emitted before the part so that earlier fixed text, including a rejected prefix, stays
      // ahead of it.
      if (auto flushed = flush_pending(); !flushed) return std::move(flushed).take_error();
      const Token* modifier = try_consume_modifier();
      auto added = add_part(std::move(prefix), name, regexp_or_wildcard, "", modifier);
      if (!added) return std::move(added).take_error();
      continue;
    }
    // A character not followed by a group is plain text; the token consumed above is reused rather
    // than read again.
    const Token* fixed = character ? character : try_consume(TokenType::escaped_character);
    if (fixed) {
      pending_ += fixed->value;
      continue;
    }
    // A braced group holds text, an optional name, an optional regexp or wildcard, text, then "}".
    // For example, "{/:id}?" gives prefix "/" and modifier optional.
    if (try_consume(TokenType::open)) {
      std::string prefix = consume_text();
      const Token* inner_name = try_consume(TokenType::name);
      const Token* inner_regexp = try_consume_regexp_or_wildcard(inner_name);
      std::string suffix = consume_text();
      if (!try_consume(TokenType::close)) {
        std::size_t at = index_ < tokens_.size() ? tokens_[index_].index : 0;
        return fail("invalid URL pattern: expected \"}\" at " + std::to_string(at));
      }
      const Token* modifier = try_consume_modifier();
      auto added =
          add_part(std::move(prefix), inner_name, inner_regexp, std::move(suffix), modifier);
      if (!added) return std::move(added).take_error();
      continue;
    }
    // Any remaining token must be end. A stray "}" or a modifier with no group before it, as in
    // "a?", fails here after pending text is flushed.
    if (auto flushed = flush_pending(); !flushed) return std::move(flushed).take_error();
    if (!try_consume(TokenType::end)) {
      return fail("invalid URL pattern: unexpected \"" + std::string(tokens_[index_].value) +
                  "\" at " + std::to_string(tokens_[index_].index));
    }
  }
  return std::move(parts_);
}

}  // namespace

// Each token records where it starts, including a sigil such as ':', '(' or '\', while its value
// holds only the content: ":id" gives a name token at 0 with value "id". On success an end token
// at the input length comes last.
Result<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy) {
  std::vector<Token> tokens;
  const std::size_t length = input.size();
  std::size_t i = 0;
  auto add = [&](TokenType type, std::size_t value_index, std::size_t value_length) {
    tokens.push_back({type, i, input.substr(value_index, value_length)});
  };
  // A malformed piece: an error when strict, one invalid-character token when lenient.
  auto error = [&](std::size_t next, std::size_t value_index) -> std::optional<Error> {
    if (policy == TokenizePolicy::strict) {
      return fail("invalid URL pattern: bad syntax at " + std::to_string(value_index));
    }
    add(TokenType::invalid_character, value_index, next - value_index);
    return std::nullopt;
  };
  while (i < length) {
    const char c = input[i];
    std::size_t next = i + 1;
    if (c == '*') {
      add(TokenType::asterisk, i, 1);
    } else if (c == '+' || c == '?') {
      add(TokenType::other_modifier, i, 1);
    } else if (c == '\\') {
      // A trailing backslash has nothing to escape.
      if (i == length - 1) {
        if (auto e = error(next, i)) return *e;
      } else {
        add(TokenType::escaped_character, next, 1);
        next = i + 2;
      }
    } else if (c == '{') {
      add(TokenType::open, i, 1);
    } else if (c == '}') {
      add(TokenType::close, i, 1);
    } else if (c == ':') {
      // The name runs over name characters after ':'. The first of them may not be a digit, so
      // ":1" is malformed.
      std::size_t end = next;
      while (end < length && is_name_char(input[end], end == next)) ++end;
      if (end == next) {
        if (auto e = error(next, i)) return *e;
      } else {
        add(TokenType::name, next, end - next);
        next = end;
      }
    } else if (c == '(') {
      // Scans to the matching ')' while tracking depth; on success p ends one past it. For "(ab)"
      // at 0, next is 1 and p is 4, so the value is p - next - 1 = 2 characters, "ab".
      int depth = 1;
      std::size_t p = next;
      bool bad = false;
      while (p < length) {
        const auto r = static_cast<unsigned char>(input[p]);
        // Non-ASCII bytes are refused, as is a '?' right after the opening '(', as in "(?:a)".
        if (r >= 0x80 || (p == next && r == '?')) {
          bad = true;
          break;
        }
        // An escape takes two bytes, so an escaped ')' does not close the group; the escaped byte
        // must be ASCII.
        if (r == '\\') {
          if (p == length - 1 || static_cast<unsigned char>(input[p + 1]) >= 0x80) {
            bad = true;
            break;
          }
          p += 2;
          continue;
        }
        if (r == ')') {
          if (--depth == 0) {
            ++p;
            break;
          }
        } else if (r == '(') {
          ++depth;
          // Only non-capturing groups may nest: the part itself is the capture.
          if (p == length - 1 || input[p + 1] != '?') {
            bad = true;
            break;
          }
        }
        ++p;
      }
      // Also malformed when still open at the end of input, as in "(ab", or when empty, as in
      // "()".
      if (bad || depth != 0 || p - next - 1 == 0) {
        if (auto e = error(next, i)) return *e;
      } else {
        add(TokenType::regexp, next, p - next - 1);
        next = p;
      }
    } else {
      add(TokenType::character, i, 1);
    }
    i = next;
  }
  tokens.push_back({TokenType::end, length, std::string_view()});
  return tokens;
}

// Always strict: a malformed pattern fails here with its position instead of reaching the parser
// as invalid-character tokens.
Result<std::vector<Part>> parse_pattern_string(std::string_view input,
                                               const PatternOptions& options,
                                               const EncodingCallback& encode) {
  auto tokens = tokenize(input, TokenizePolicy::strict);
  if (!tokens) return std::move(tokens).take_error();
  return PatternParser(std::move(*tokens), options, encode).run();
}

std::string generate_pattern_string(const std::vector<Part>& parts, const PatternOptions& options) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const Part& part = parts[i];
    const Part* previous = i > 0 ? &parts[i - 1] : nullptr;
    const Part* next = i + 1 < parts.size() ? &parts[i + 1] : nullptr;
    if (part.type == PartType::fixed_text) {
      if (part.modifier == Modifier::none) {
        out += escape_pattern(part.value);
      } else {
        out += "{" + escape_pattern(part.value) + "}";
        out += modifier_text(part.modifier);
      }
      continue;
    }
    // Names beginning with a digit were generated for unnamed groups and are not written back.
    const bool custom_name = !part.name.empty() && !is_ascii_digit(part.name[0]);
    // A suffix, or a prefix other than the options' prefix, can only be written inside braces.
    bool grouping = !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix);
    // A bare ":id" followed by text starting with a name character, or by an unnamed group, would
    // absorb it. ":id" then "x" would print ":idx", and ":id" then an unnamed "(\d+)" would give
    // id that regexp; braces, as in "{:id}x", keep them apart.
    if (!grouping && custom_name && part.type == PartType::segment_wildcard &&
        part.modifier == Modifier::none && next && next->prefix.empty() && next->suffix.empty()) {
      if (next->type == PartType::fixed_text) {
        grouping = !next->value.empty() && is_name_char(next->value[0], false);
      } else {
        grouping = !next->name.empty() && is_ascii_digit(next->name[0]);
      }
    }
    // After fixed text ending in the prefix character, a prefix-less part would reparse with that
    // character as its prefix. Under pathname options, fixed "/a/" followed by an unprefixed ":id"
    // prints as "/a/{:id}".
    if (!grouping && part.prefix.empty() && previous && previous->type == PartType::fixed_text &&
        !previous->value.empty() && !options.prefix.empty() &&
        previous->value.back() == options.prefix[0]) {
      grouping = true;
    }
    if (grouping) out += "{";
    out += escape_pattern(part.prefix);
    if (custom_name) out += ":" + part.name;
    if (part.type == PartType::regexp) {
      out += "(" + part.value + ")";
    } else if (part.type == PartType::segment_wildcard && !custom_name) {
      out += "(" + segment_wildcard(options) + ")";
    } else if (part.type == PartType::full_wildcard) {
      // A bare "*" is used only where it cannot be read as the modifier of an unmodified group
      // before it. After ":id" it is written "(.*)", because ":id*" would make id zero-or-more; a
      // named full wildcard is always ":name(.*)".
      if (!custom_name &&
          (!previous || previous->type == PartType::fixed_text ||
           previous->modifier != Modifier::none || grouping || !part.prefix.empty())) {
        out += "*";
      } else {
        out += "(" + std::string(full_wildcard) + ")";
      }
    }
    // A suffix starting with a name character would extend the name, so a backslash escapes it:
    // name id with suffix "x" prints "{:id\x}".
    if (part.type == PartType::segment_wildcard && custom_name && !part.suffix.empty() &&
        is_name_char(part.suffix[0], false)) {
      out += "\\";
    }
    out += escape_pattern(part.suffix);
    if (grouping) out += "}";
    out += modifier_text(part.modifier);
  }
  return out;
}

}  // namespace kavrin::url_pattern
