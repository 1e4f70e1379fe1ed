// The request headers of the update check and of the package download: the
// page's pairs, the Accept default, and Basic authorization from the address.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "base/url.hpp"
#include "main/plugins/updater/http_client.hpp"

namespace kavrin::updater {

using HeaderPairs = std::vector<std::vector<std::string>>;

// Checks that every entry is a [name, value] pair; otherwise the bridge's
// argument text for `command`.
Result<void> check_header_pairs(std::string_view command, const HeaderPairs& pairs);

// The check's header set: a later pair whose name equals an earlier one
// (without regard to case) replaces it.
Result<HeaderList> replacing_header_set(const HeaderPairs& pairs);

// The download's header map: pairs in order, a repeated name adds a value.
Result<HeaderList> appending_header_map(const HeaderPairs& pairs);

// The headers sent to `url`: Accept (`default_accept` unless the set has one),
// the set itself, and "Authorization: Basic ..." from the address's
// percent-decoded user name and password unless the set has its own.
HeaderList request_headers(const Url& url, const HeaderList& set, std::string_view default_accept);

}  // namespace kavrin::updater
