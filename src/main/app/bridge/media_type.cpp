/*
 * Parses a Content-Type value into its lower-cased "type/subtype". The type and subtype must be
 * HTTP tokens. Each parameter must have the form "; name=value", where the value is a token or a
 * quoted string. Anything else makes the whole value invalid.
 */
#include "main/app/bridge/media_type.hpp"

#include "base/ascii.hpp"

namespace kavrin {

namespace {

bool is_token_char(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  // These are the token characters of HTTP. A quote is not among them.
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_space(char c) { return c == ' ' || c == '\t'; }

// Takes the token at the front of `text`; empty when there is none.
std::string_view take_token(std::string_view& text) {
  std::size_t n = 0;
  while (n < text.size() && is_token_char(text[n])) ++n;
  std::string_view token = text.substr(0, n);
  text.remove_prefix(n);
  return token;
}

void skip_space(std::string_view& text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
}

bool take_quoted(std::string_view& text) {
  if (text.empty() || text.front() != '"') return false;
  for (std::size_t i = 1; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\\') {
      if (++i == text.size()) return false;
    } else if (c == '"') {
      text.remove_prefix(i + 1);
      return true;
    } else if (c < 0x20 && c != '\t') {
      return false;
    }
  }
  return false;
}

}  // namespace

std::optional<std::string> media_type_essence(std::string_view text) {
  skip_space(text);
  std::string_view type = take_token(text);
  // Space is allowed before the type but not around "/". For example, " Application/JSON ;
  // charset=\"utf-8\"" gives "application/json".
  if (type.empty() || text.empty() || text.front() != '/') return std::nullopt;
  text.remove_prefix(1);
  std::string_view subtype = take_token(text);
  if (subtype.empty()) return std::nullopt;
  skip_space(text);
  while (!text.empty()) {
    if (text.front() != ';') return std::nullopt;
    text.remove_prefix(1);
    skip_space(text);
    if (text.empty()) break;  // a trailing ";" is tolerated
    // A space between a parameter name and "=" makes the value invalid.
    if (take_token(text).empty() || text.empty() || text.front() != '=') return std::nullopt;
    text.remove_prefix(1);
    // A value starting with a quote cannot be read as a token, so a bad quoted string is rejected.
    if (!take_quoted(text) && take_token(text).empty()) return std::nullopt;
    skip_space(text);
  }
  return ascii_lower(type) + '/' + ascii_lower(subtype);
}

}  // namespace kavrin
