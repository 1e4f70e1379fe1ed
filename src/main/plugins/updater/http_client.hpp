// The updater's HTTP client on libcurl: one easy handle per request, TLS
// verified against the system store, at most 10 redirects, an optional total
// time limit that covers the body, and a proxy: the given one, or else the
// environment's, or else the user's Internet settings'. The body is handed out
// piece by piece as the transport delivers it, so a caller never needs a second
// copy of it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/http_header.hpp"
#include "base/url.hpp"
#include "context/build_settings.hpp"
#include "platform/internet_settings.hpp"

namespace kavrin::updater {

// The updater's own agent: its name and the program's version.
inline const std::string updater_user_agent =
    "kavrin-updater/" + std::string(build_settings::version);

struct HttpClientOptions {
  std::string user_agent{updater_user_agent};
  bool accept_invalid_certs = false;
  bool accept_invalid_hostnames = false;
  std::optional<std::chrono::milliseconds> timeout;  // whole request, body included
  std::optional<Url> proxy;                          // for every scheme
  // Asked for each request without `proxy` while the environment names no
  // proxy (http_proxy, https_proxy, all_proxy, in either case); none leaves
  // the environment as the only source.
  std::function<std::optional<platform::InternetSettings>()> internet_settings;
  // Tests only: one more trusted CA file beside the system store. The shipped
  // program never sets it.
  std::string extra_ca_file;
};

struct HttpHead {
  long status = 0;
  HeaderList headers;  // of the final response, after redirects
};

enum class HttpFailureKind {
  builder,   // "builder error"
  request,   // "error sending request for url (...)": no response head arrived
  redirect,  // "error following redirect for url (...)"
  body,      // "error decoding response body": the body could not be read
};

struct HttpFailure {
  HttpFailureKind kind;
  std::string text;
};

// The head, once it is known: returning false leaves the body unread.
using HeadHandler = std::function<bool(const HttpHead&)>;
// One piece of the body: returning false stops the transfer.
using PieceHandler = std::function<bool(std::span<const std::uint8_t>)>;

struct HttpOutcome {
  std::optional<HttpHead> head;
  bool stopped = false;  // a handler asked to stop
  std::optional<HttpFailure> failure;
};

// The time limit as libcurl takes it, milliseconds in a long: a longer limit
// is held at the largest long (about 24.8 days where a long has 32 bits).
long curl_time_limit(std::chrono::milliseconds limit);

// Sends GET to `url` with exactly `headers` (plus the user agent when the list
// has none). The head handler runs once, before the first piece of the body,
// or after the transfer when the body is empty. A time limit of 0 ends the
// request before anything is sent, as a request that ran out of time.
HttpOutcome http_get(const HttpClientOptions& options, const Url& url, const HeaderList& headers,
                     const HeadHandler& on_head, const PieceHandler& on_piece);

}  // namespace kavrin::updater
