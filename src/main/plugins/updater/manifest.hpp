// The release manifest that an update endpoint answers: an object, or an array
// of its six values in order (version, notes, pub_date, platforms, url,
// signature).
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/json_reader.hpp"
#include "base/result.hpp"
#include "base/rfc3339.hpp"
#include "base/semver.hpp"
#include "base/url.hpp"

namespace kavrin::updater {

struct PlatformEntry {
  Url url;
  std::string signature;  // Base64 of the package's signature file
};

struct UpdateManifest {
  SemVer version;
  std::optional<std::string> notes;
  std::optional<DateTime> pub_date;
  std::optional<std::map<std::string, PlatformEntry>> platforms;
  // Without "platforms" both are present; with it they are not used.
  std::optional<Url> url;
  std::optional<std::string> signature;
  // The whole value as read: members sorted by name bytes, a repeated name
  // reduced to its last value.
  nlohmann::json raw_json;
};

// Parses a 2xx response body as one JSON value; anything else fails with
// "error decoding response body" (the check then ends).
Result<json::Document> parse_response_json(std::string_view body);

// Reads the manifest from a body that parsed as JSON. The members are read in
// the order they are written, so that a field given twice (also as "version"
// and "name") is seen: "duplicate field `version`". Other texts: "missing
// field `version`", the type and version-parser texts, "invalid value for
// `pub_date`: ...", the URL parser's message, and without "platforms" "the
// `url` field was not set on the updater response" and then the same for
// `signature`.
Result<UpdateManifest> read_manifest(const json::Value& root);
// The same from the body's text, which must parse as above.
Result<UpdateManifest> read_manifest(std::string_view body);

}  // namespace kavrin::updater
