#include "base/url_pattern_constructor.hpp"

#include <vector>

#include "base/url_pattern_component.hpp"
#include "base/url_pattern_syntax.hpp"

namespace kavrin::url_pattern {
namespace {

enum class State {
  init,
  protocol,
  authority,
  username,
  password,
  hostname,
  port,
  pathname,
  search,
  hash,
  done,
};

class ConstructorParser {
 public:
  ConstructorParser(std::string_view input, std::vector<Token> tokens)
      : input_(input), tokens_(std::move(tokens)) {}

  Result<PatternInit> run();

 private:
  // An index past the end reads the last token, which lets the protocol state look two tokens
  // ahead near the end of the list.
  const Token& safe_token(std::size_t i) const {
    return i < tokens_.size() ? tokens_[i] : tokens_.back();
  }
  // A token that stands for the character itself, not for pattern syntax.
  bool is_plain_char(std::size_t i, std::string_view value) const {
    const Token& t = safe_token(i);
    return t.value == value &&
           (t.type == TokenType::character || t.type == TokenType::escaped_character ||
            t.type == TokenType::invalid_character);
  }
  // A "?" token that is not a plain character still starts the search at index 0, or after any
  // token other than the four it could modify.
  bool is_search_prefix() const {
    if (is_plain_char(index_, "?")) return true;
    if (tokens_[index_].value != "?") return false;
    if (index_ == 0) return true;
    // "?" right after a name, a group or a wildcard is their modifier.
    const TokenType previous = safe_token(index_ - 1).type;
    return previous != TokenType::name && previous != TokenType::regexp &&
           previous != TokenType::close && previous != TokenType::asterisk;
  }
  bool is_hash_prefix() const { return is_plain_char(index_, "#"); }
  bool is_pathname_start() const { return is_plain_char(index_, "/"); }
  bool is_colon() const { return is_plain_char(index_, ":"); }
  bool is_at() const { return is_plain_char(index_, "@"); }

  std::string component_text() const {
    // The text runs from the start token's offset in input_ to the current token's offset. A
    // reversed range gives an empty string.
    const std::size_t begin = safe_token(component_start_).index;
    const std::size_t end = tokens_[index_].index;
    return std::string(input_.substr(begin, end > begin ? end - begin : 0));
  }
  std::optional<std::string>* field(State state) {
    switch (state) {
      case State::protocol:
        return &result_.protocol;
      case State::username:
        return &result_.username;
      case State::password:
        return &result_.password;
      case State::hostname:
        return &result_.hostname;
      case State::port:
        return &result_.port;
      case State::pathname:
        return &result_.pathname;
      case State::search:
        return &result_.search;
      case State::hash:
        return &result_.hash;
      // init, authority and done own no field, so change_state discards their text.
      default:
        return nullptr;
    }
  }
  void change_state(State next, std::size_t skip);
  void rewind() {
    index_ = component_start_;
    increment_ = 0;
  }
  void rewind_and_set(State next) {
    rewind();
    state_ = next;
  }

  std::string_view input_;
  std::vector<Token> tokens_;
  PatternInit result_;
  std::size_t component_start_ = 0, index_ = 0, increment_ = 1;
  int group_depth_ = 0, ipv6_depth_ = 0;
  bool special_ = false;
  State state_ = State::init;
};

void ConstructorParser::change_state(State next, std::size_t skip) {
  // The component being left is saved first. The defaults below fill only components the jump
  // passed over that hold no text yet.
  if (auto* f = field(state_)) *f = component_text();
  if (state_ != State::init && next != State::done) {
    const bool before_hostname = state_ == State::protocol || state_ == State::authority ||
                                 state_ == State::username || state_ == State::password;
    if (before_hostname &&
        (next == State::port || next == State::pathname || next == State::search ||
         next == State::hash) &&
        !result_.hostname) {
      result_.hostname = "";
    }
    const bool before_pathname =
        before_hostname || state_ == State::hostname || state_ == State::port;
    if (before_pathname && (next == State::search || next == State::hash) && !result_.pathname) {
      result_.pathname = special_ ? "/" : "";
    }
    if ((before_pathname || state_ == State::pathname) && next == State::hash && !result_.search) {
      result_.search = "";
    }
  }
  state_ = next;
  // skip steps over the delimiter tokens: 3 for "://", 1 for ':', '@', '?' or '#', and 0 for '/',
  // which stays in the pathname. increment_ becomes 0 because index_ already points at the next
  // component.
  index_ += skip;
  component_start_ = index_;
  increment_ = 0;
}

Result<PatternInit> ConstructorParser::run() {
  while (index_ < tokens_.size()) {
    // Each step advances one token unless change_state or rewind has set increment_ to 0.
    increment_ = 1;
    const Token& token = tokens_[index_];
    if (token.type == TokenType::end) {
      // Reaching the end in init means no ':' was found. For "/foo?bar" the parser rewinds to the
      // first token, re-scans as pathname and switches to search at the '?'.
      if (state_ == State::init) {
        // No protocol: the whole string is a path, a query or a fragment.
        rewind();
        if (is_hash_prefix()) {
          change_state(State::hash, 1);
        } else if (is_search_prefix()) {
          change_state(State::search, 1);
        } else {
          change_state(State::pathname, 0);
        }
        index_ += increment_;
        continue;
      }
      if (state_ == State::authority) {
        rewind_and_set(State::hostname);
        index_ += increment_;
        continue;
      }
      change_state(State::done, 0);
      break;
    }
    // Tokens inside a group are skipped, but the close token that ends it still reaches the state
    // switch below.
    if (token.type == TokenType::open) {
      ++group_depth_;
      index_ += increment_;
      continue;
    }
    if (group_depth_ > 0) {
      if (token.type == TokenType::close) {
        --group_depth_;
      } else {
        index_ += increment_;
        continue;
      }
    }
    switch (state_) {
      case State::init:
        if (is_colon()) rewind_and_set(State::protocol);
        break;
      case State::protocol:
        if (is_colon()) {
          // The protocol text is compiled only to learn whether it can match a special scheme.
          // That decides whether a missing "//" still leads to the authority, as in "https:host",
          // or straight to a path, as in "data:text/plain".
          auto protocol =
              compile_component(component_text(), default_options, canonicalize_protocol);
          if (!protocol) return std::move(protocol).take_error();
          special_ = matches_special_scheme(*protocol);
          if (is_plain_char(index_ + 1, "/") && is_plain_char(index_ + 2, "/")) {
            change_state(State::authority, 3);
          } else {
            change_state(special_ ? State::authority : State::pathname, 1);
          }
        }
        break;
      case State::authority:
        if (is_at()) {
          // An '@' shows that credentials are present, so the same text is read again from its
          // start as the username.
          rewind_and_set(State::username);
        } else if (is_pathname_start() || is_search_prefix() || is_hash_prefix()) {
          rewind_and_set(State::hostname);
        }
        break;
      case State::username:
        if (is_colon()) {
          change_state(State::password, 1);
        } else if (is_at()) {
          change_state(State::hostname, 1);
        }
        break;
      case State::password:
        if (is_at()) change_state(State::hostname, 1);
        break;
      case State::hostname:
        // The bracket depth keeps the ':' inside "[::1]" from starting the port.
        if (is_plain_char(index_, "[")) {
          ++ipv6_depth_;
        } else if (is_plain_char(index_, "]")) {
          --ipv6_depth_;
        } else if (is_colon() && ipv6_depth_ == 0) {
          change_state(State::port, 1);
        } else if (is_pathname_start()) {
          // A skip of 0 keeps the '/' as the first character of the pathname.
          change_state(State::pathname, 0);
        } else if (is_search_prefix()) {
          change_state(State::search, 1);
        } else if (is_hash_prefix()) {
          change_state(State::hash, 1);
        }
        break;
      case State::port:
        if (is_pathname_start()) {
          change_state(State::pathname, 0);
        } else if (is_search_prefix()) {
          change_state(State::search, 1);
        } else if (is_hash_prefix()) {
          change_state(State::hash, 1);
        }
        break;
      case State::pathname:
        if (is_search_prefix()) {
          change_state(State::search, 1);
        } else if (is_hash_prefix()) {
          change_state(State::hash, 1);
        }
        break;
      case State::search:
        if (is_hash_prefix()) change_state(State::hash, 1);
        break;
      case State::hash:
      case State::done:
        break;
    }
    index_ += increment_;
  }
  // A pattern with a hostname but no port text gets an empty port rather than none, as "data:x"
  // does after its hostname default.
  if (result_.hostname && !result_.port) result_.port = "";
  return std::move(result_);
}

}  // namespace

Result<PatternInit> parse_constructor_string(std::string_view input) {
  // The token list is moved into the parser, and run returns its result or the first compile
  // failure of the protocol.
  auto tokens = tokenize(input, TokenizePolicy::lenient);
  if (!tokens) return std::move(tokens).take_error();
  return ConstructorParser(input, std::move(*tokens)).run();
}

}  // namespace kavrin::url_pattern
