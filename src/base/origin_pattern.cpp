/*
 * Turns a URL-pattern constructor string into an origin grant and tests parsed URLs against it.
 * compile_origin_pattern parses the constructor, widens the components it leaves out to wildcards,
 * and drops a port equal to the scheme's default. It then compiles each of the eight components
 * with its own canonicalising callback into one CompiledUrlPattern held by the OriginPattern.
 * url_matches needs every component to match its part of the URL, and component_pattern reads back
 * one component's pattern text by its name.
 */
#include "base/origin_pattern.hpp"

#include <charconv>

#include "base/percent_encoding.hpp"
#include "base/url_host.hpp"
#include "base/url_pattern_component.hpp"
#include "base/url_pattern_constructor.hpp"

namespace kavrin {

using url_pattern::PatternOptions;

struct CompiledUrlPattern {
  url_pattern::CompiledComponent protocol, username, password, hostname, port, pathname, search,
      hash;
};

namespace {

using url_pattern::CompiledComponent;

Result<std::string> canonicalize_userinfo(std::string_view value) {
  return percent_encode(value, userinfo_set);
}

// An empty port stays empty; otherwise only decimal digits up to 65535 are taken and written back
// without leading zeros, so "080" gives "80" while "+1", "1a" and "70000" fail.
Result<std::string> canonicalize_port(std::string_view value) {
  if (value.empty()) return std::string();
  unsigned port = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
  if (ec != std::errc{} || end != value.data() + value.size() || port > 65535) {
    return fail("invalid URL pattern: invalid port " + std::string(value));
  }
  return std::to_string(port);
}

// Letters are lowercased and anything but hex digits, brackets and colons is refused, so "[::A]"
// gives "[::a]" and "[::g]" fails.
Result<std::string> canonicalize_ipv6_hostname(std::string_view value) {
  std::string out;
  for (char c : value) {
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c;
    if (!((lower >= '0' && lower <= '9') || (lower >= 'a' && lower <= 'f') || c == '[' ||
          c == ']' || c == ':')) {
      return fail("invalid URL pattern: invalid IPv6 hostname " + std::string(value));
    }
    out += lower;
  }
  return out;
}

Result<std::string> canonicalize_pattern_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  // A piece without a leading "/" is canonicalised behind a dummy segment, so
  // that "." or ".." at its start is not taken for a dot segment. A ".." of
  // the piece may take the dummy away too ("x/.." gives "/"), leaving nothing.
  const bool leading_slash = value.front() == '/';
  std::string path =
      kavrin::canonicalize_pathname(leading_slash ? std::string(value) : "/-" + std::string(value));
  if (leading_slash) return path;
  // Strips the two-character dummy "/-": the piece "x" is canonicalised as "/-x" and comes back as
  // "x", and a result of two characters or fewer held nothing of the piece.
  return path.size() > 2 ? path.substr(2) : std::string();
}

}  // namespace

Result<OriginPattern> compile_origin_pattern(std::string_view constructor) {
  auto parsed = url_pattern::parse_constructor_string(constructor);
  if (!parsed) return std::move(parsed).take_error();
  url_pattern::PatternInit init = std::move(*parsed);
  // A constructor that names no protocol is refused with this bare text.
  if (!init.protocol) return fail("BaseUrlRequired");

  // Grant defaults: any query, any fragment, and any path for a bare origin.
  if (!init.search || init.search->empty()) init.search = "*";
  if (!init.hash || init.hash->empty()) init.hash = "*";
  if (!init.pathname || init.pathname->empty() || *init.pathname == "/") init.pathname = "*";

  for (auto* component : {&init.username, &init.password, &init.hostname, &init.port}) {
    if (!*component) *component = "*";
  }
  // The port is emptied only when its text equals the default port in decimal, which is the empty
  // text url_matches uses for a URL without a port; a wildcard "*" is left as it is.
  if (auto port = default_port(*init.protocol); port && *init.port == std::to_string(*port)) {
    init.port = "";
  }

  auto pattern = std::make_shared<CompiledUrlPattern>();
  auto compile_into = [](CompiledComponent& out, std::string_view input,
                         const PatternOptions& options,
                         const url_pattern::EncodingCallback& encode) -> Result<void> {
    auto compiled = compile_component(input, options, encode);
    if (!compiled) return std::move(compiled).take_error();
    out = std::move(*compiled);
    return {};
  };
  const auto& defaults = url_pattern::default_options;
  if (auto r = compile_into(pattern->protocol, *init.protocol, defaults,
                            url_pattern::canonicalize_protocol);
      !r) {
    return std::move(r).take_error();
  }
  // Reads the compiled protocol, so the protocol must compile before the other components; the
  // result picks how hostnames are parsed and which pathname options and encoder apply.
  const bool special = url_pattern::matches_special_scheme(pattern->protocol);
  const std::string& hostname = *init.hostname;
  // A hostname starting with "[", or with "[" behind "{" or "\\", is canonicalised as an IPv6
  // literal rather than through parse_host.
  const bool ipv6 =
      hostname.starts_with('[') || hostname.starts_with("{[") || hostname.starts_with("\\[");
  const url_pattern::EncodingCallback canonicalize_hostname =
      [special](std::string_view value) -> Result<std::string> {
    if (value.empty()) return std::string();
    auto host = parse_host(value, special);
    if (!host) return fail("invalid URL pattern: invalid hostname " + std::string(value));
    return std::move(*host);
  };
  const url_pattern::EncodingCallback canonicalize_opaque_pathname =
      [](std::string_view value) -> Result<std::string> {
    return percent_encode(value, c0_control_set);
  };
  const url_pattern::EncodingCallback canonicalize_search =
      [](std::string_view value) -> Result<std::string> {
    return percent_encode(value, query_set);
  };
  const url_pattern::EncodingCallback canonicalize_hash =
      [](std::string_view value) -> Result<std::string> {
    return percent_encode(value, fragment_set);
  };
  // Every component is compiled before any result is checked, and the loop below reports the first
  // failure in this array's order.
  const Result<void> steps[] = {
      compile_into(pattern->username, *init.username, defaults, canonicalize_userinfo),
      compile_into(pattern->password, *init.password, defaults, canonicalize_userinfo),
      compile_into(
          pattern->hostname, hostname, url_pattern::hostname_options,
          ipv6 ? url_pattern::EncodingCallback(canonicalize_ipv6_hostname) : canonicalize_hostname),
      compile_into(pattern->port, *init.port, defaults, canonicalize_port),
      special
          ? compile_into(pattern->pathname, *init.pathname, url_pattern::pathname_options,
                         canonicalize_pattern_pathname)
          : compile_into(pattern->pathname, *init.pathname, defaults, canonicalize_opaque_pathname),
      compile_into(pattern->search, *init.search, defaults, canonicalize_search),
      compile_into(pattern->hash, *init.hash, defaults, canonicalize_hash),
  };
  for (const auto& step : steps) {
    if (!step) return fail(step.error());
  }
  return OriginPattern{std::string(constructor), std::move(pattern)};
}

bool url_matches(const OriginPattern& pattern, const Url& url) {
  if (!pattern.pattern) return false;
  const CompiledUrlPattern& p = *pattern.pattern;
  // The port is written into a stack buffer; a URL without a port leaves the view empty, which
  // matches only a pattern that accepts empty text.
  char port_digits[8];
  std::string_view port;
  if (url.port) {
    auto end = std::to_chars(port_digits, port_digits + sizeof port_digits, *url.port).ptr;
    port = std::string_view(port_digits, static_cast<std::size_t>(end - port_digits));
  }
  const std::string_view empty;
  // Stops at the first component that does not match; an absent host, query or fragment is
  // compared as empty text, so absent and empty are matched alike.
  return p.protocol.matches(url.scheme) && p.username.matches(url.username) &&
         p.password.matches(url.password) && p.hostname.matches(url.host ? *url.host : empty) &&
         p.port.matches(port) && p.pathname.matches(url.path) &&
         p.search.matches(url.query ? *url.query : empty) &&
         p.hash.matches(url.fragment ? *url.fragment : empty);
}

// Names are the eight component names below; an unknown name or an OriginPattern without a
// compiled pattern gives an empty string.
std::string component_pattern(const OriginPattern& pattern, std::string_view component) {
  if (!pattern.pattern) return {};
  const CompiledUrlPattern& p = *pattern.pattern;
  const std::pair<std::string_view, const CompiledComponent*> all[] = {
      {"protocol", &p.protocol}, {"username", &p.username}, {"password", &p.password},
      {"hostname", &p.hostname}, {"port", &p.port},         {"pathname", &p.pathname},
      {"search", &p.search},     {"hash", &p.hash}};
  for (const auto& [name, c] : all) {
    if (name == component) return c->pattern;
  }
  return {};
}

}  // namespace kavrin
