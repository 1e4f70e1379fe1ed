/*
 * Runs one GET on a libcurl easy handle and reports it as an HttpOutcome. A Transfer record is
 * shared by the two libcurl callbacks. on_header starts a new header block at each status line, so
 * after interim answers and redirects it holds the last response. on_body hands that head to the
 * caller once, before the first piece, and then streams the pieces. http_get builds the header
 * list, removes credentials from the address, picks a proxy and sets the options. After perform it
 * sorts the result into a delivered head, a stop, or a redirect, body or request failure.
 */
#include "main/plugins/updater/http_client.hpp"

#include <curl/curl.h>

#include <limits>
#include <memory>
#include <mutex>

#include "base/ascii.hpp"
#include "main/plugins/updater/request_proxy.hpp"

namespace kavrin::updater {
namespace {

// Strips blanks at both ends and also CR and LF at the end, because libcurl passes each header
// line with its line ending.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

void global_init() {
  static std::once_flag once;
  // Runs libcurl's global set-up once per process, before the first easy handle is created,
  // whichever thread arrives first.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Per-request state that the libcurl callbacks reach through their user pointer; it lives on
// http_get's stack for the whole perform.
struct Transfer {
  const HeadHandler* on_head;
  const PieceHandler* on_piece;
  CURL* curl = nullptr;
  HttpOutcome outcome;
  HeaderList block;  // headers of the response being received
  long block_status = 0;
  bool block_complete = false;
  bool head_delivered = false;

  // A 1xx is only an interim answer, and a 3xx with a Location is followed:
  // neither head is the final one.
  bool block_is_final() const {
    // Example: status 100, or a block without its blank line, is never final; a 302 with a
    // Location is skipped, but a 302 without one is final.
    if (!block_complete || block_status < 200) return false;
    return !(block_status >= 300 && block_status < 400 &&
             find_header(block, "Location") != nullptr);
  }

  bool deliver_head() {
    head_delivered = true;
    outcome.head = HttpHead{block_status, block};
    // A refusal marks the outcome as stopped, so http_get reports the aborted transfer as a stop
    // rather than as a failure.
    if (!(*on_head)(*outcome.head)) {
      outcome.stopped = true;
      return false;
    }
    return true;
  }
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  // A status line opens a new block and discards the headers of any earlier interim or redirect
  // response.
  if (line.starts_with("HTTP/")) {
    t.block.clear();
    t.block_complete = false;
    t.block_status = 0;
    std::size_t blank = line.find(' ');
    if (blank != std::string_view::npos) {
      // Reads the three characters after the first blank and skips non-digits, so "HTTP/1.1 200
      // OK" gives 200, and a malformed code gives a smaller number or 0.
      std::string_view code = line.substr(blank + 1, 3);
      long value = 0;
      for (char c : code) value = c >= '0' && c <= '9' ? value * 10 + (c - '0') : value;
      t.block_status = value;
    }
  } else if (trim(line).empty()) {
    t.block_complete = true;
  } else if (std::size_t colon = line.find(':'); colon != std::string_view::npos) {
    // Lines without a colon are dropped; the name and the value are trimmed separately.
    t.block.emplace_back(std::string(trim(line.substr(0, colon))),
                         std::string(trim(line.substr(colon + 1))));
  }
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  std::size_t n = size * count;
  // If the head handler refuses, returning 0 makes libcurl end with a write error, which http_get
  // then reads as a stop.
  if (!t.head_delivered && !t.deliver_head()) return 0;
  if (!(*t.on_piece)({reinterpret_cast<const std::uint8_t*>(data), n})) {
    t.outcome.stopped = true;
    return 0;
  }
  return n;
}

// Whether libcurl would find a proxy in the environment, read the way libcurl
// reads it.
bool environment_names_proxy() {
  for (const char* name :
       {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    // curl_getenv's copy is released with curl_free, and an empty value counts as unset.
    std::unique_ptr<char, decltype(&curl_free)> value(curl_getenv(name), curl_free);
    if (value && *value) return true;
  }
  return false;
}

// The proxy text for CURLOPT_PROXY ("" for none at all), or nothing to leave
// the choice to libcurl and the environment.
std::optional<std::string> chosen_proxy(const HttpClientOptions& options, const Url& target) {
  // The Internet settings are asked only when a source is set and the environment names no proxy.
  // A settings answer with no proxy for this address becomes "", which turns proxies off instead
  // of falling back.
  if (options.internet_settings && !environment_names_proxy()) {
    if (auto settings = options.internet_settings())
      return internet_settings_proxy(*settings, target).value_or("");
  }
  return std::nullopt;
}

HttpFailure builder_error() { return {HttpFailureKind::builder, "builder error"}; }

}  // namespace

long curl_time_limit(std::chrono::milliseconds limit) {
  constexpr long largest = std::numeric_limits<long>::max();
  // A zero or negative limit gives 0; for example, 1500 ms gives 1500, and any count at or above
  // the largest long gives the largest long.
  if (limit.count() <= 0) return 0;
  return limit.count() >= largest ? largest : static_cast<long>(limit.count());
}

HttpOutcome http_get(const HttpClientOptions& options, const Url& url, const HeaderList& headers,
                     const HeadHandler& on_head, const PieceHandler& on_piece) {
  global_init();
  Transfer t{&on_head, &on_piece};
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) {
    t.outcome.failure = builder_error();
    return std::move(t.outcome);
  }
  t.curl = curl.get();

  std::optional<std::string> proxy;
  if (options.proxy) {
    proxy = proxy_address(*options.proxy);
    if (!proxy) {
      t.outcome.failure = builder_error();
      return std::move(t.outcome);
    }
  }

  curl_slist* list = nullptr;
  auto add = [&](const std::string& name, const std::string& value) {
    // "Name;" is curl's way to send a header with an empty value.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    list = curl_slist_append(list, line.c_str());
  };
  for (const auto& [name, value] : headers) add(name, value);
  if (!find_header(headers, "User-Agent")) add("User-Agent", options.user_agent);
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_list(list,
                                                                          curl_slist_free_all);

  // Credentials travel only in the Authorization header the caller built.
  Url sent = url;
  sent.username.clear();
  sent.password.clear();
  // This address, with user and password cleared, is both the request target and the text of
  // request and redirect errors.
  const std::string address = sent.serialize(true);
  auto request_failure = [&] {
    return HttpFailure{HttpFailureKind::request, "error sending request for url (" + address + ")"};
  };
  // libcurl would read a time limit of 0 as none at all.
  if (options.timeout && options.timeout->count() <= 0) {
    t.outcome.failure = request_failure();
    return std::move(t.outcome);
  }
  // An explicit proxy wins. Otherwise chosen_proxy may pick the Internet settings' proxy, or leave
  // proxy empty so that libcurl reads the environment itself.
  if (!proxy) proxy = chosen_proxy(options, sent);
  CURL* c = curl.get();
  // The && chain stops at the first option libcurl refuses, and any refusal becomes a builder
  // error below.
  bool set =
      curl_easy_setopt(c, CURLOPT_URL, address.c_str()) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_HTTPHEADER, list) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
      // A proxy's answer to CONNECT is no answer of the server's.
      curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK &&
      // Larger reads mean fewer pieces on plain HTTP; over TLS a piece is at most one record.
      curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 512L * 1024) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_TCP_KEEPALIVE, 1L) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_TCP_KEEPIDLE, 15L) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_TCP_KEEPINTVL, 15L) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, options.accept_invalid_certs ? 0L : 1L) ==
          CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, options.accept_invalid_hostnames ? 0L : 2L) ==
          CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_HEADERDATA, &t) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_WRITEDATA, &t) == CURLE_OK;
  if (set && !options.extra_ca_file.empty())
    set = curl_easy_setopt(c, CURLOPT_CAINFO, options.extra_ca_file.c_str()) == CURLE_OK;
  if (set && options.timeout)
    set = curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, curl_time_limit(*options.timeout)) == CURLE_OK;
  if (set && proxy) {
    // A given proxy, or the Internet settings' choice, serves this address; the
    // environment's exceptions do not apply.
    set = curl_easy_setopt(c, CURLOPT_PROXY, proxy->c_str()) == CURLE_OK &&
          curl_easy_setopt(c, CURLOPT_NOPROXY, "") == CURLE_OK;
  }
  if (!set) {
    t.outcome.failure = builder_error();
    return std::move(t.outcome);
  }

  CURLcode code = curl_easy_perform(c);
  if (code == CURLE_OK) {
    // A transfer with an empty body never called on_body, so the head is delivered here instead.
    if (!t.head_delivered) t.deliver_head();
    return std::move(t.outcome);
  }
  // A stop asked for by a handler is reported as a stop, even though libcurl returned an error.
  if (t.outcome.stopped) return std::move(t.outcome);
  if (code == CURLE_TOO_MANY_REDIRECTS) {
    char* last = nullptr;
    // The effective URL is the last address reached before the limit; when there is none, the
    // request address is used.
    curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &last);
    t.outcome.failure =
        HttpFailure{HttpFailureKind::redirect, "error following redirect for url (" +
                                                   std::string(last ? last : address) + ")"};
  } else if (t.head_delivered || t.block_is_final()) {
    if (!t.outcome.head) t.outcome.head = HttpHead{t.block_status, t.block};
    t.outcome.failure = HttpFailure{HttpFailureKind::body, "error decoding response body"};
  } else {
    // No final head was seen, as with a connection, TLS or proxy error, so the failure belongs to
    // the request itself.
    t.outcome.failure = request_failure();
  }
  return std::move(t.outcome);
}

}  // namespace kavrin::updater
