/*
 * Chooses the proxy for an updater request from the user's Internet settings. The server text is
 * first cut down to the entry for the target's scheme. The target host is then tested against the
 * semicolon-separated bypass list. Finally the chosen server is parsed as a URL and written back
 * out with its port filled in. The helpers hold no state; `internet_settings_proxy` calls
 * `server_for`, `bypassed` (built on `split` and `wildcard_match`) and `proxy_address` in that
 * order.
 */
#include "main/plugins/updater/request_proxy.hpp"

#include <array>
#include <string_view>
#include <vector>

#include "base/ascii.hpp"

namespace kavrin::updater {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> split(std::string_view s, char separator) {
  std::vector<std::string_view> parts;
  // `at <= s.size()` also visits the piece after a trailing separator, and pieces that trim to
  // nothing are dropped: "a;;b;" gives {"a", "b"}, and an empty text gives no pieces.
  for (std::size_t at = 0; at <= s.size();) {
    std::size_t end = s.find(separator, at);
    if (end == std::string_view::npos) end = s.size();
    if (std::string_view part = trim(s.substr(at, end - at)); !part.empty()) parts.push_back(part);
    at = end + 1;
  }
  return parts;
}

// "*" stands for any run of characters; the rest compares without regard to case.
bool wildcard_match(std::string_view pattern, std::string_view text) {
  // `star` holds the last '*' met and `resume` the text position it was last tried from. On a
  // mismatch the star takes one more character and matching restarts after it. For "*.lan" against
  // "box.lan", the star takes "", "b", "bo" and "box" in turn, and only then does ".lan" match.
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && ascii_lower(pattern[p]) == ascii_lower(text[t])) {
      ++p, ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// "<local>" bypasses plain host names, those without a dot.
bool bypassed(std::string_view override_list, const std::string& host) {
  for (std::string_view entry : split(override_list, ';')) {
    if (ascii_iequals(entry, "<local>")) {
      // A host in brackets, as an IPv6 literal is written, is not taken as a plain name even
      // though it has no dot.
      if (host.find('.') == std::string::npos && !host.starts_with('[')) return true;
    } else if (wildcard_match(entry, host)) {
      return true;
    }
  }
  return false;
}

// The server for `scheme`: the one entry of the per-scheme form
// "http=host:port;https=host:port", or the whole text when it names one
// server for all.
std::optional<std::string_view> server_for(std::string_view server, const std::string& scheme) {
  server = trim(server);
  // Without any '=' the whole text is one server for every scheme.
  if (server.find('=') == std::string_view::npos)
    return server.empty() ? std::nullopt : std::optional(server);
  // Entries without '=' or for another scheme are skipped and the first match wins:
  // "http=a:1;https=b:2" gives "b:2" for "https" and nothing for "ftp".
  for (std::string_view entry : split(server, ';')) {
    std::size_t equals = entry.find('=');
    if (equals != std::string_view::npos && ascii_iequals(trim(entry.substr(0, equals)), scheme))
      return trim(entry.substr(equals + 1));
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> proxy_address(Url proxy) {
  static constexpr std::array<std::string_view, 4> socks = {"socks4", "socks4a", "socks5",
                                                            "socks5h"};
  bool is_socks = false;
  for (std::string_view s : socks) is_socks = is_socks || proxy.scheme == s;
  if (!is_socks && proxy.scheme != "http" && proxy.scheme != "https") return std::nullopt;
  if (!proxy.host || proxy.host->empty()) return std::nullopt;
  if (!proxy.port) proxy.port = is_socks ? 1080 : default_port(proxy.scheme);
  return proxy.serialize(true);
}

std::optional<std::string> internet_settings_proxy(const platform::InternetSettings& settings,
                                                   const Url& target) {
  if (!settings.proxy_enable || !target.host) return std::nullopt;
  auto server = server_for(settings.proxy_server, target.scheme);
  // An entry such as "https=" yields an empty server, which also means a direct request.
  if (!server || server->empty() || bypassed(settings.proxy_override, *target.host))
    return std::nullopt;
  // A server without a scheme is an HTTP proxy, as the system takes it.
  std::string text(*server);
  // Without this prefix, "proxy:8080" would be read with "proxy" as its scheme rather than as a
  // host and port.
  if (text.find("://") == std::string::npos) text = "http://" + text;
  auto url = parse_url(text);
  if (!url) return std::nullopt;
  return proxy_address(std::move(url).value());
}

}  // namespace kavrin::updater
