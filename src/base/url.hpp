// A WHATWG URL parser, as far as this program meets URLs: special schemes
// (http, https, ws, wss, ftp, file) and non-special ones (ipc, kavrin, socks5,
// custom schemes).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace kavrin {

struct Url {
  std::string scheme;                 // lower case, without ":"
  std::string username;               // percent-encoded as serialised
  std::string password;               // percent-encoded as serialised
  std::optional<std::string> host;    // serialised: lower-case domain, IPv4, "[v6]", or opaque
  std::optional<std::uint16_t> port;  // never the scheme's default port
  std::string path;                   // serialised path ("/a/b"), or the opaque path
  bool opaque_path = false;
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"

  bool is_special() const;
  // The href serialisation of the URL standard.
  std::string serialize(bool exclude_fragment = false) const;
  // Host and port as "host[:port]" (empty when there is no host).
  std::string host_and_port() const;

  friend bool operator==(const Url&, const Url&) = default;
};

// The default port of a special scheme ("https" → 443), if it has one.
std::optional<std::uint16_t> default_port(std::string_view scheme);

// Parses `input` (against `base` when given). The error text names what is
// wrong, for example "invalid port number" or "relative URL without a base".
Result<Url> parse_url(std::string_view input, const Url* base = nullptr);

// Runs `path` through the path states of the parser as a path of a URL of no
// particular scheme: "." and ".." segments resolved, the path set
// percent-encoded ("?" and "#" included). "/a/./b/../c" gives "/a/c".
std::string canonicalize_pathname(std::string_view path);

}  // namespace kavrin
