/*
 * Decides whether a page URL is one of the program's own. It matches the asset host over http(s),
 * the configured front-end origin, "<scheme>.localhost" hosts of registered schemes, and on Linux
 * also "<scheme>://localhost".
 */
#include "main/app/bridge/local_caller.hpp"

#include "main/app/bridge/bridge_literals.hpp"

namespace kavrin {

namespace lit = bridge_literals;

namespace {

bool is_http(const Url& url) { return url.scheme == "http" || url.scheme == "https"; }

}  // namespace

bool is_local_caller(const BridgeSettings& settings, const Url& url) {
  // A URL without a host is compared as having an empty host.
  const std::string& host = url.host ? *url.host : std::string();
  if (is_http(url) && host == lit::asset_host) return true;
  if (settings.frontend) {
    const Url& front = *settings.frontend;
    // The optional host and port are compared as optionals, so two absent ports count as equal.
    if (url.scheme == front.scheme && url.host == front.host && url.port == front.port) return true;
  }
  // (Without a front-end URL the asset address stands in for it: the test above.)
  if (is_http(url)) {
    // 10 is the length of ".localhost". For example, scheme "app" matches host "app.localhost",
    // which is 13 characters.
    for (const std::string& scheme : settings.scheme_names)
      if (host.size() == scheme.size() + 10 && host.starts_with(scheme) &&
          std::string_view(host).substr(scheme.size()) == ".localhost")
        return true;
  }
  // WebKitGTK serves custom schemes as "<scheme>://localhost".
  if (settings.platform == Platform::linux && host == "localhost") {
    // The asset scheme is accepted here as well as the registered ones.
    if (url.scheme == lit::asset_scheme) return true;
    for (const std::string& scheme : settings.scheme_names)
      if (url.scheme == scheme) return true;
  }
  return false;
}

}  // namespace kavrin
