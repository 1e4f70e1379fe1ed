/*
 * Tests read_manifest, which reads an updater response in object form or as a six-element array
 * into an UpdateManifest. It keeps the raw JSON and reports each failure with a fixed text. The
 * file also tests parse_response_json, which turns a body into JSON or refuses it with a single
 * text. read_ok records a failed read and returns an empty manifest so the calling test can go on.
 */
#include "main/plugins/updater/manifest.hpp"

#include <gtest/gtest.h>

#include "support/nested_json.hpp"

namespace kavrin::updater {
namespace {

UpdateManifest read_ok(std::string_view body) {
  auto manifest = read_manifest(body);
  EXPECT_TRUE(manifest.ok()) << body << ": " << (manifest.ok() ? "" : manifest.error());
  return manifest.ok() ? std::move(*manifest) : UpdateManifest{};
}

// A platform entry may be an object, whose extra members are ignored, or a [url, signature] pair.
// The leading "v" of the version is dropped, and unknown top-level members are ignored.
TEST(Manifest, ReadsTheObjectForm) {
  const auto m = read_ok(R"({
    "version": "v1.6.0", "notes": "Fixes", "pub_date": "2020-06-22T19:25:57Z",
    "platforms": {
      "windows-x86_64": {"url": "https://dl.example/a.exe", "signature": "c2ln", "extra": 1},
      "linux-x86_64": ["https://dl.example/a.AppImage", "c2lnMg=="]
    },
    "unknown": [1, 2]
  })");
  EXPECT_EQ(m.version.to_string(), "1.6.0");
  EXPECT_EQ(m.notes, "Fixes");
  ASSERT_TRUE(m.pub_date);
  EXPECT_EQ(m.pub_date->hour, 19);
  ASSERT_TRUE(m.platforms);
  EXPECT_EQ(m.platforms->at("windows-x86_64").url.serialize(), "https://dl.example/a.exe");
  EXPECT_EQ(m.platforms->at("linux-x86_64").signature, "c2lnMg==");
}

// These are four spellings of one manifest: a doubled "v" prefix, "name" in place of "version",
// explicit nulls that read as absent, and the array form ordered version, notes, pub_date,
// platforms, url, signature.
TEST(Manifest, ReadsVersionSpellingsAndNulls) {
  for (const char* body :
       {R"({"version": "vv1.6.0", "url": "https://dl.example/a", "signature": "s"})",
        R"({"name": "1.6.0", "url": "https://dl.example/a", "signature": "s"})",
        R"({"version": "1.6.0", "notes": null, "pub_date": null, "platforms": null,
            "url": "https://dl.example/a", "signature": "s"})",
        R"(["1.6.0", null, null, null, "https://dl.example/a", "s"])"}) {
    const auto m = read_ok(body);
    EXPECT_EQ(m.version.to_string(), "1.6.0") << body;
    EXPECT_FALSE(m.notes || m.pub_date || m.platforms) << body;
    EXPECT_EQ(m.url->serialize(), "https://dl.example/a") << body;
    EXPECT_EQ(m.signature, "s") << body;
  }
  // In the array form, url and signature may be null when platforms supplies them. The pre-release
  // and build parts of the version are kept.
  const auto m = read_ok(R"(["1.6.0-rc.1+7", "n", "2020-06-22T19:25:57Z",
                             {"windows-x86_64": ["https://dl.example/b", "t"]}, null, null])");
  EXPECT_EQ(m.version.to_string(), "1.6.0-rc.1+7");
  EXPECT_EQ(m.platforms->at("windows-x86_64").signature, "t");
}

// "name" and "version" count as one field, so giving both is a duplicate. The top-level url is
// checked before signature and is not required when platforms is given. Each platforms entry needs
// its own url and signature.
TEST(Manifest, RefusesWithTheReadersTexts) {
  const std::pair<const char*, const char*> rows[] = {
      {R"({"notes": "x", "url": "https://a/", "signature": "s"})", "missing field `version`"},
      {R"({"name": "1.6.0", "version": "1.6.0"})", "duplicate field `version`"},
      {R"({"version": "1.6.0", "version": "1.7.0"})", "duplicate field `version`"},
      {R"({"version": 1, "url": "https://a/"})", "invalid type: integer `1`, expected a string"},
      {R"({"version": "1.6.0", "notes": 5})", "invalid type: integer `5`, expected a string"},
      {R"({"version": "1.6.0", "pub_date": "2020-06-22"})",
       "invalid value for `pub_date`: a character literal was not valid"},
      {R"({"version": "1.6.0", "pub_date": "2020-06-22T19:25:57Zx"})",
       "invalid value for `pub_date`: unexpected trailing characters; the end of input was "
       "expected"},
      {R"({"version": "1.6.0", "platforms": []})", "invalid type: sequence, expected a map"},
      {R"({"version": "1.6.0", "platforms": {"w": {"url": "https://a/"}}})",
       "missing field `signature`"},
      {R"({"version": "1.6.0", "platforms": {"w": {"signature": "s"}}})", "missing field `url`"},
      {R"({"version": "1.6.0"})", "the `url` field was not set on the updater response"},
      {R"({"version": "1.6.0", "signature": "s"})",
       "the `url` field was not set on the updater response"},
      {R"({"version": "1.6.0", "url": "https://a/"})",
       "the `signature` field was not set on the updater response"},
      {R"(["1.6.0", null, null, null, "https://a/"])",
       "invalid length 5, expected an update manifest of six elements"},
      {R"("1.6.0")", "invalid type: string \"1.6.0\", expected an update manifest"},
  };
  for (const auto& [body, message] : rows) {
    auto manifest = read_manifest(body);
    ASSERT_FALSE(manifest.ok()) << body;
    EXPECT_EQ(manifest.error(), message) << body;
  }
  // The version parser's and URL parser's own texts come through.
  for (const char* body : {R"({"version": "1.6", "url": "https://a/", "signature": "s"})",
                           R"({"version": "1.6.0", "url": "no url", "signature": "s"})"}) {
    auto manifest = read_manifest(body);
    ASSERT_FALSE(manifest.ok()) << body;
    EXPECT_FALSE(manifest.error().empty());
  }
}

// raw_json orders members by byte value, so "Z" precedes "f". In a repeated nested key the last
// value wins. The largest 64-bit unsigned integer and 1.5 keep their exact text.
TEST(Manifest, KeepsTheRawValueSortedByName) {
  const auto m = read_ok(
      R"({"version": "1.6.0", "notes": "n", "url": "https://a/", "signature": "s",
          "z": {"b": 1, "a": 2, "b": 3}, "Z": 18446744073709551615, "f": 1.5})");
  EXPECT_EQ(m.raw_json.dump(),
            R"({"Z":18446744073709551615,"f":1.5,"notes":"n","signature":"s","url":"https://a/",)"
            R"("version":"1.6.0","z":{"a":2,"b":3}})");
}

TEST(Manifest, ResponseBodyMustBeJson) {
  using testing::nested_json;
  using testing::Nesting;
  EXPECT_TRUE(parse_response_json(R"({"version": "1.6.0"})").ok());
  // nested wraps the deep value in a top-level object. Depth 127 under it is accepted and 128 is
  // refused, because the top object counts toward the limit.
  const auto nested = [](std::size_t depth, Nesting nesting) {
    return R"({"version": "1.6.0", "x": )" + nested_json(depth, nesting) + "}";
  };
  EXPECT_TRUE(parse_response_json(nested(127, Nesting::arrays)).ok());
  EXPECT_TRUE(parse_response_json(nested(127, Nesting::objects)).ok());
  // Nested past the reader's limit, counted from the top of the body.
  const std::string deep[] = {nested(128, Nesting::arrays), nested(128, Nesting::objects),
                              nested(100'000, Nesting::arrays), nested(100'000, Nesting::objects)};
  for (const auto& body : deep) {
    auto value = parse_response_json(body);
    ASSERT_FALSE(value.ok());
    EXPECT_EQ(value.error(), "error decoding response body");
  }
  // Non-JSON, empty, truncated and two-value bodies all get the same text as over-deep ones.
  for (const char* body : {"<html></html>", "", "{\"a\": 1", "[1] [2]"}) {
    auto value = parse_response_json(body);
    ASSERT_FALSE(value.ok()) << body;
    EXPECT_EQ(value.error(), "error decoding response body");
  }
}

}  // namespace
}  // namespace kavrin::updater
