/*
 * Validates header pairs from the page and builds the header lists for update requests.
 * check_header_pairs checks the shape of each pair, and the set or map builders check names and
 * values. request_headers then places Accept and Basic authorization around the set.
 */
#include "main/plugins/updater/request_headers.hpp"

#include "base/ascii.hpp"
#include "base/base64.hpp"
#include "base/http_header.hpp"
#include "base/percent_encoding.hpp"
#include "main/app/bridge/arguments.hpp"

namespace kavrin::updater {
namespace {

// Reads pair[0] and pair[1] without a size check, so the pairs must already have passed
// check_header_pairs.
Result<void> check_pair(const std::vector<std::string>& pair) {
  if (!is_valid_header_name(pair[0])) return fail("invalid HTTP header name");
  if (!is_valid_header_value(pair[1])) return fail("failed to parse header value");
  return {};
}

bool same_name(std::string_view a, std::string_view b) { return ascii_iequals(a, b); }

}  // namespace

Result<void> check_header_pairs(std::string_view command, const HeaderPairs& pairs) {
  for (const auto& pair : pairs)
    if (pair.size() != 2)
      return fail(invalid_args_text(
          command, "headers",
          "invalid length " + std::to_string(pair.size()) + ", expected a tuple of size 2"));
  return {};
}

Result<HeaderList> replacing_header_set(const HeaderPairs& pairs) {
  HeaderList set;
  for (const auto& pair : pairs) {
    if (auto checked = check_pair(pair); !checked) return std::move(checked).take_error();
    // Removing the earlier entry and then appending moves the replaced name to the end: [A,1],
    // [b,2], [a,3] gives b:2, then a:3.
    std::erase_if(set, [&](const auto& entry) { return same_name(entry.first, pair[0]); });
    set.emplace_back(pair[0], pair[1]);
  }
  return set;
}

Result<HeaderList> appending_header_map(const HeaderPairs& pairs) {
  HeaderList map;
  for (const auto& pair : pairs) {
    if (auto checked = check_pair(pair); !checked) return std::move(checked).take_error();
    map.emplace_back(pair[0], pair[1]);
  }
  return map;
}

HeaderList request_headers(const Url& url, const HeaderList& set, std::string_view default_accept) {
  HeaderList headers;
  // Accept comes first only when the set lacks one; otherwise the set's own Accept keeps its
  // position.
  if (!find_header(set, "Accept")) headers.emplace_back("Accept", std::string(default_accept));
  headers.insert(headers.end(), set.begin(), set.end());
  // Either part alone is enough: user "me" with password "p%20w" sends the Base64 of "me:p w".
  if ((!url.username.empty() || !url.password.empty()) && !find_header(set, "Authorization")) {
    std::string credentials = percent_decode(url.username) + ":" + percent_decode(url.password);
    headers.emplace_back("Authorization", "Basic " + base64_encode(credentials));
  }
  return headers;
}

}  // namespace kavrin::updater
