/*
 * Parses URL text with a character-by-character state machine, moving an index over preprocessed
 * input and switching state as separators appear. During parsing the path is held as a list of
 * segments so that "." and ".." can drop or keep segments; finish() then writes it back into Url
 * as one string with a '/' before each segment. Credentials, host, port, query and fragment are
 * filled in as their states end, each percent-encoded with its own set, and a base URL supplies
 * whatever a relative input leaves out. canonicalize_pathname runs the path states alone, and
 * serialize joins the fields back into text.
 */
#include "base/url.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

#include "base/ascii.hpp"
#include "base/percent_encoding.hpp"
#include "base/url_host.hpp"

namespace kavrin {
namespace {

// Pairs each special scheme with its default port; "file" has none.
struct SchemePort {
  std::string_view scheme;
  std::optional<std::uint16_t> port;
};

constexpr std::array<SchemePort, 6> special_schemes{
    {{"ftp", 21}, {"file", std::nullopt}, {"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}}};

bool scheme_is_special(std::string_view scheme) {
  return std::any_of(special_schemes.begin(), special_schemes.end(),
                     [&](const SchemePort& s) { return s.scheme == scheme; });
}

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Dot segments are also recognised in their percent-encoded forms, in either case: "%2E" counts as
// "." and ".%2e" as "..".
bool is_single_dot(std::string_view s) { return s == "." || ascii_iequals(s, "%2e"); }
bool is_double_dot(std::string_view s) {
  return s == ".." || ascii_iequals(s, ".%2e") || ascii_iequals(s, "%2e.") ||
         ascii_iequals(s, "%2e%2e");
}

bool is_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_drive_letter(std::string_view s) { return is_drive_letter(s) && s[1] == ':'; }
// "C:" counts only when it is the whole text or is followed by a separator, so "C:x" does not
// start with a drive letter.
bool starts_with_drive_letter(std::string_view s) {
  return s.size() >= 2 && is_drive_letter(s.substr(0, 2)) &&
         (s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#');
}

// The path as a list of segments while parsing; `Url` keeps it serialised.
std::vector<std::string> split_path(const Url& url) {
  std::vector<std::string> segments;
  if (url.opaque_path || url.path.empty()) return segments;
  // The serialised path always starts with '/', so dropping that character and splitting gives the
  // segments: "/a/b" yields ["a","b"], "/" yields one empty segment.
  std::string_view rest = std::string_view(url.path).substr(1);
  while (true) {
    auto slash = rest.find('/');
    segments.emplace_back(rest.substr(0, slash));
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return segments;
}

// Each case reads the character at p_ and may change state; a case that steps p_ back hands the
// same character to the next state.
enum class State {
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

// at() returns this past either end of the input, so each parse ends with a step that sees end of
// input.
constexpr int eof = -1;

class Parser {
 public:
  Parser(std::string input, const Url* base) : in_(std::move(input)), base_(base) {}

  Result<Url> run(State start = State::scheme_start);
  // Only the path states, with "?" and "#" taken as path characters.
  std::string run_path() {
    path_only_ = true;
    auto url = run(State::path_start);
    return url ? url->path : std::string();
  }

 private:
  // The byte is returned as unsigned so that bytes above 0x7F stay distinct from eof.
  int at(std::ptrdiff_t i) const {
    return i >= 0 && static_cast<std::size_t>(i) < in_.size()
               ? static_cast<unsigned char>(in_[static_cast<std::size_t>(i)])
               : eof;
  }
  // The text after the current character, used to look one character ahead.
  std::string_view remaining() const {
    auto next = static_cast<std::size_t>(p_ + 1);
    return next < in_.size() ? std::string_view(in_).substr(next) : std::string_view();
  }
  std::string_view from_pointer() const {
    auto here = static_cast<std::size_t>(p_);
    return here < in_.size() ? std::string_view(in_).substr(here) : std::string_view();
  }
  bool special() const { return scheme_is_special(url_.scheme); }
  // A lone normalised drive letter in a file path is never removed, so ".." cannot climb above
  // "C:".
  void shorten_path() {
    if (url_.scheme == "file" && path_.size() == 1 && is_normalized_drive_letter(path_[0])) return;
    if (!path_.empty()) path_.pop_back();
  }
  void copy_base_authority() {
    url_.username = base_->username;
    url_.password = base_->password;
    url_.host = base_->host;
    url_.port = base_->port;
  }
  Url finish();

  std::string in_;
  const Url* base_;
  Url url_;
  std::vector<std::string> path_;
  std::string buffer_;
  std::ptrdiff_t p_ = 0;
  // at_sign_seen_ marks an '@' already taken in the authority; inside_brackets_ keeps a ':'
  // between '[' and ']' from starting a port; password_token_seen_ marks that the first ':' of the
  // credentials has switched from username to password.
  bool at_sign_seen_ = false, inside_brackets_ = false, password_token_seen_ = false;
  bool path_only_ = false;
};

// Opaque paths are written into url_.path directly and kept as they are; other paths are rebuilt
// from path_.
Url Parser::finish() {
  if (!url_.opaque_path) {
    url_.path.clear();
    for (const auto& segment : path_) {
      url_.path += '/';
      url_.path += segment;
    }
  }
  return std::move(url_);
}

Result<Url> Parser::run(State start) {
  State state = start;
  // p_ advances after every step; a state that writes --p_, or sets p_ to -1, makes the next step
  // reread a character or restart from the first one.
  for (;; ++p_) {
    const int c = at(p_);
    switch (state) {
      case State::scheme_start:
        if (is_alpha(c)) {
          buffer_ += ascii_lower(static_cast<char>(c));
          state = State::scheme;
        } else {
          state = State::no_scheme;
          // Stepping back lets no_scheme look at the same first character.
          --p_;
        }
        break;

      case State::scheme:
        if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer_ += ascii_lower(static_cast<char>(c));
        } else if (c == ':') {
          url_.scheme = std::move(buffer_);
          buffer_.clear();
          if (url_.scheme == "file") {
            state = State::file;
          } else if (special() && base_ && base_->scheme == url_.scheme) {
            state = State::special_relative_or_authority;
          } else if (special()) {
            state = State::special_authority_slashes;
          } else if (remaining().starts_with('/')) {
            state = State::path_or_authority;
            ++p_;
          } else {
            url_.opaque_path = true;
            state = State::opaque_path;
          }
        } else {
          buffer_.clear();
          state = State::no_scheme;
          // No valid scheme ended in ':', so the whole input is reparsed from the start as
          // relative; the loop's ++p_ brings p_ back to 0.
          p_ = -1;
        }
        break;

      case State::no_scheme:
        // A base with an opaque path can serve only an input that starts with '#', such as "#x".
        if (!base_ || (base_->opaque_path && c != '#')) return fail("relative URL without a base");
        if (base_->opaque_path) {
          url_.scheme = base_->scheme;
          url_.path = base_->path;
          url_.opaque_path = true;
          url_.query = base_->query;
          url_.fragment = "";
          state = State::fragment;
        } else {
          state = base_->scheme == "file" ? State::file : State::relative;
          --p_;
        }
        break;

      case State::special_relative_or_authority:
        if (c == '/' && remaining().starts_with('/')) {
          state = State::special_authority_ignore_slashes;
          ++p_;
        } else {
          state = State::relative;
          --p_;
        }
        break;

      case State::path_or_authority:
        if (c == '/') {
          state = State::authority;
        } else {
          state = State::path;
          --p_;
        }
        break;

      case State::relative:
        url_.scheme = base_->scheme;
        if (c == '/' || (special() && c == '\\')) {
          state = State::relative_slash;
        } else {
          copy_base_authority();
          path_ = split_path(*base_);
          // An empty input keeps the base path and query unchanged; '?' replaces only the query,
          // and '#' keeps both and adds a fragment.
          url_.query = base_->query;
          if (c == '?') {
            url_.query = "";
            state = State::query;
          } else if (c == '#') {
            url_.fragment = "";
            state = State::fragment;
          } else if (c != eof) {
            url_.query.reset();
            // A relative path drops the last base segment before its own are added: "c" against
            // "/a/b" ends as "/a/c".
            shorten_path();
            state = State::path;
            --p_;
          }
        }
        break;

      case State::relative_slash:
        // For special schemes a backslash counts as a slash.
        if (special() && (c == '/' || c == '\\')) {
          state = State::special_authority_ignore_slashes;
        } else if (c == '/') {
          state = State::authority;
        } else {
          copy_base_authority();
          state = State::path;
          --p_;
        }
        break;

      case State::special_authority_slashes:
        state = State::special_authority_ignore_slashes;
        // ++p_ skips the second slash of "//"; otherwise --p_ lets the next state see this
        // character again, and any further slashes or backslashes are skipped there.
        if (c == '/' && remaining().starts_with('/')) {
          ++p_;
        } else {
          --p_;
        }
        break;

      case State::special_authority_ignore_slashes:
        if (c != '/' && c != '\\') {
          state = State::authority;
          --p_;
        }
        break;

      case State::authority:
        if (c == '@') {
          // Only the last '@' ends the credentials: an earlier one is put back as "%40" before the
          // text gathered since. With "a:b@c@host" the first '@' gives username "a" and password
          // "b", and the second appends "%40c" to the password, since '%' is not in the userinfo
          // set.
          if (at_sign_seen_) buffer_.insert(0, "%40");
          at_sign_seen_ = true;
          for (char b : buffer_) {
            // Only the first ':' splits username from password; later ones are encoded into the
            // password.
            if (b == ':' && !password_token_seen_) {
              password_token_seen_ = true;
              continue;
            }
            percent_encode_append(password_token_seen_ ? url_.password : url_.username,
                                  std::string_view(&b, 1), userinfo_set);
          }
          buffer_.clear();
        } else if (c == eof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          if (at_sign_seen_ && buffer_.empty()) return fail("missing host after credentials");
          // Rewinds to the start of the text gathered since the last '@' so the host state reads
          // it again; the loop's ++p_ lands on its first character.
          p_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
          buffer_.clear();
          state = State::host;
        } else {
          buffer_ += static_cast<char>(c);
        }
        break;

      case State::host:
        // A ':' between '[' and ']' is part of the host text, not the start of a port.
        if (c == ':' && !inside_brackets_) {
          if (buffer_.empty()) return fail("empty host");
          auto host = parse_host(buffer_, special());
          if (!host) return std::move(host).take_error();
          url_.host = std::move(*host);
          buffer_.clear();
          state = State::port;
        } else if (c == eof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          --p_;
          // Only special schemes reject an empty host at this point.
          if (special() && buffer_.empty()) return fail("empty host");
          auto host = parse_host(buffer_, special());
          if (!host) return std::move(host).take_error();
          url_.host = std::move(*host);
          buffer_.clear();
          state = State::path_start;
        } else {
          if (c == '[') inside_brackets_ = true;
          if (c == ']') inside_brackets_ = false;
          buffer_ += static_cast<char>(c);
        }
        break;

      case State::port:
        if (is_digit(c)) {
          buffer_ += static_cast<char>(c);
        } else if (c == eof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          if (!buffer_.empty()) {
            auto digits = std::string_view(buffer_);
            // Leading zeros are dropped before the length check, so "08080" reads as 8080 while
            // six significant digits fail; an all-zero port leaves digits empty and value 0.
            digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
            unsigned value = 0;
            bool valid = digits.size() <= 5;
            if (valid && !digits.empty()) {
              valid = std::from_chars(digits.data(), digits.data() + digits.size(), value).ec ==
                      std::errc{};
            }
            if (!valid || value > 65535) return fail("invalid port number");
            if (default_port(url_.scheme) == value) {
              url_.port.reset();
            } else {
              url_.port = static_cast<std::uint16_t>(value);
            }
            buffer_.clear();
          }
          state = State::path_start;
          --p_;
        } else {
          return fail("invalid port number");
        }
        break;

      case State::file:
        url_.scheme = "file";
        url_.host = "";
        if (c == '/' || c == '\\') {
          state = State::file_slash;
        } else if (base_ && base_->scheme == "file") {
          url_.host = base_->host;
          path_ = split_path(*base_);
          url_.query = base_->query;
          if (c == '?') {
            url_.query = "";
            state = State::query;
          } else if (c == '#') {
            url_.fragment = "";
            state = State::fragment;
          } else if (c != eof) {
            url_.query.reset();
            // An input that begins with a drive letter starts a new path instead of resolving
            // against the base path.
            if (!starts_with_drive_letter(from_pointer())) {
              shorten_path();
            } else {
              path_.clear();
            }
            state = State::path;
            --p_;
          }
        } else {
          state = State::path;
          --p_;
        }
        break;

      case State::file_slash:
        if (c == '/' || c == '\\') {
          state = State::file_host;
        } else {
          if (base_ && base_->scheme == "file") {
            url_.host = base_->host;
            auto base_path = split_path(*base_);
            if (!starts_with_drive_letter(from_pointer()) && !base_path.empty() &&
                is_normalized_drive_letter(base_path[0])) {
              path_.push_back(base_path[0]);
            }
          }
          state = State::path;
          --p_;
        }
        break;

      case State::file_host:
        if (c == eof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p_;
          if (is_drive_letter(buffer_)) {
            // A drive letter is not a host: it stays in the buffer and opens the path.
            state = State::path;
          } else if (buffer_.empty()) {
            url_.host = "";
            state = State::path_start;
          } else {
            auto host = parse_host(buffer_, true);
            if (!host) return std::move(host).take_error();
            // "localhost" as a file host is stored as the empty host.
            url_.host = *host == "localhost" ? std::string() : std::move(*host);
            buffer_.clear();
            state = State::path_start;
          }
        } else {
          buffer_ += static_cast<char>(c);
        }
        break;

      case State::path_start:
        if (special()) {
          state = State::path;
          // A special path always begins here; a leading '/' or '\\' is consumed and any other
          // character is reread in the path state.
          if (c != '/' && c != '\\') --p_;
        } else if (c == '?' && !path_only_) {
          url_.query = "";
          state = State::query;
        } else if (c == '#' && !path_only_) {
          url_.fragment = "";
          state = State::fragment;
        } else if (c != eof) {
          state = State::path;
          if (c != '/') --p_;
        }
        break;

      case State::path:
        if (c == eof || c == '/' || (special() && c == '\\') ||
            (!path_only_ && (c == '?' || c == '#'))) {
          const bool slash = c == '/' || (special() && c == '\\');
          // ".." removes the previous segment; when it ends the input or meets '?' or '#', an
          // empty segment is added so the path keeps a trailing slash: "/a/b/.." gives "/a/".
          if (is_double_dot(buffer_)) {
            shorten_path();
            if (!slash) path_.emplace_back();
          } else if (is_single_dot(buffer_)) {
            if (!slash) path_.emplace_back();
          } else {
            // Only the first segment of a file path is normalised, so "C|" becomes "C:".
            if (url_.scheme == "file" && path_.empty() && is_drive_letter(buffer_))
              buffer_[1] = ':';
            path_.push_back(buffer_);
          }
          buffer_.clear();
          if (c == '?') {
            url_.query = "";
            state = State::query;
          } else if (c == '#') {
            url_.fragment = "";
            state = State::fragment;
          }
        } else {
          char b = static_cast<char>(c);
          // '.' and '%' are not in the path set, so the dot checks above see the input's "." and
          // "%2e" forms unchanged.
          percent_encode_append(buffer_, std::string_view(&b, 1), path_set);
        }
        break;

      case State::opaque_path:
        if (c == '?') {
          url_.query = "";
          state = State::query;
        } else if (c == '#') {
          url_.fragment = "";
          state = State::fragment;
        } else if (c != eof) {
          char b = static_cast<char>(c);
          // Opaque paths encode only control bytes and bytes above 0x7E.
          percent_encode_append(url_.path, std::string_view(&b, 1), c0_control_set);
        }
        break;

      case State::query:
        // The query is encoded once, when it ends; special schemes also encode the single quote.
        if (c == '#' || c == eof) {
          percent_encode_append(*url_.query, buffer_, special() ? special_query_set : query_set);
          buffer_.clear();
          if (c == '#') {
            url_.fragment = "";
            state = State::fragment;
          }
        } else {
          buffer_ += static_cast<char>(c);
        }
        break;

      case State::fragment:
        if (c != eof) {
          char b = static_cast<char>(c);
          percent_encode_append(*url_.fragment, std::string_view(&b, 1), fragment_set);
        }
        break;
    }
    // At p_ equal to the input size the current state has just handled eof; unless it stepped
    // back, the loop ends here and the collected parts are finished.
    if (p_ >= static_cast<std::ptrdiff_t>(in_.size())) break;
  }
  return finish();
}

// Leading and trailing C0 controls and spaces go; tabs and newlines go everywhere.
std::string preprocess(std::string_view input) {
  // Casting to unsigned char keeps bytes above 0x7F from being trimmed as negative values.
  auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!input.empty() && is_c0_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_or_space(input.back())) input.remove_suffix(1);
  std::string out;
  out.reserve(input.size());
  for (char c : input) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

}  // namespace

bool Url::is_special() const { return scheme_is_special(scheme); }

std::string Url::host_and_port() const {
  if (!host) return {};
  std::string out = *host;
  if (port) {
    out += ':';
    out += std::to_string(*port);
  }
  return out;
}

std::string Url::serialize(bool exclude_fragment) const {
  std::string out = scheme;
  out += ':';
  if (host) {
    out += "//";
    // Credentials are written only when one of them is non-empty; an empty password omits the ':'.
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) {
        out += ':';
        out += password;
      }
      out += '@';
    }
    out += host_and_port();
  } else if (!opaque_path && path.starts_with("//")) {
    // Keeps a path that begins with an empty segment from reading as a host.
    out += "/.";
  }
  out += path;
  if (query) {
    out += '?';
    out += *query;
  }
  if (fragment && !exclude_fragment) {
    out += '#';
    out += *fragment;
  }
  return out;
}

// Non-special schemes and "file" both yield no default port.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  for (const auto& s : special_schemes) {
    if (s.scheme == scheme) return s.port;
  }
  return std::nullopt;
}

std::string canonicalize_pathname(std::string_view path) {
  // Runs the path states with no base and no scheme, so '\\' is not a separator and '?' and '#'
  // are percent-encoded: "a/../b" gives "/b".
  return Parser(std::string(path), nullptr).run_path();
}

Result<Url> parse_url(std::string_view input, const Url* base) {
  // Preprocessing comes first, so tabs and newlines inside the text never reach the state machine.
  return Parser(preprocess(input), base).run();
}

}  // namespace kavrin
