/*
 * Checks read_updater_settings, which turns updater JSON text into UpdaterSettings, plus the
 * reader for an already-parsed value and the plugin error wrapper. Tests feed text through read_ok
 * or read_error and compare fields or the exact message, covering defaults, camelCase and
 * kebab-case aliases, both install-mode forms, skipped unknown keys, duplicate and missing fields,
 * wrong types, the insecure-endpoint rule and the depth limit.
 */
#include "context/updater_settings.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/json_reader.hpp"
#include "support/nested_json.hpp"

namespace kavrin {
namespace {

constexpr std::string_view insecure_error =
    "The configured updater endpoint must use a secure protocol like `https`.";

// On failure it records a non-fatal failure and returns default settings, so the caller's field
// checks still run instead of dereferencing an empty result.
UpdaterSettings read_ok(std::string_view text) {
  auto settings = read_updater_settings(text);
  EXPECT_TRUE(settings.ok()) << text << " -> " << settings.error();
  return settings.ok() ? *settings : UpdaterSettings{};
}

// Returns an empty string when reading unexpectedly succeeds, so the caller's comparison against
// the expected message fails too.
std::string read_error(std::string_view text) {
  auto settings = read_updater_settings(text);
  EXPECT_FALSE(settings.ok()) << text;
  return settings.ok() ? std::string() : settings.error();
}

TEST(UpdaterSettings, OnlyThePubkeyGivesTheDefaults) {
  // pubkey is the only required field; every switch is false, there are no endpoints or installer
  // arguments, and the install mode falls back to passive.
  UpdaterSettings settings = read_ok(R"({"pubkey": "key"})");
  EXPECT_EQ(settings.pubkey, "key");
  EXPECT_TRUE(settings.endpoints.empty());
  EXPECT_FALSE(settings.dangerous_insecure_transport_protocol);
  EXPECT_FALSE(settings.dangerous_accept_invalid_certs);
  EXPECT_FALSE(settings.dangerous_accept_invalid_hostnames);
  EXPECT_FALSE(settings.require_signed_version);
  EXPECT_FALSE(settings.allow_downgrades);
  EXPECT_EQ(settings.windows.install_mode, InstallMode::passive);
  EXPECT_TRUE(settings.windows.installer_args.empty());
}

TEST(UpdaterSettings, ReadsEveryKeyUnderItsNameAndItsAlias) {
  const char* camel = R"({
    "dangerousInsecureTransportProtocol": true, "dangerousAcceptInvalidCerts": true,
    "dangerousAcceptInvalidHostnames": true, "requireSignedVersion": true,
    "allowDowngrades": true, "pubkey": "k",
    "endpoints": ["http://a.example/x", "https://b.example/{{target}}/latest.json"],
    "windows": {"installerArgs": ["/S", "/D=x"], "installMode": "quiet"}})";
  const char* kebab = R"({
    "dangerous-insecure-transport-protocol": true, "dangerous-accept-invalid-certs": true,
    "dangerous-accept-invalid-hostnames": true, "require-signed-version": true,
    "allow-downgrades": true, "pubkey": "k",
    "endpoints": ["http://a.example/x", "https://b.example/{{target}}/latest.json"],
    "windows": {"installer-args": ["/S", "/D=x"], "install-mode": "quiet"}})";
  // Both spellings must give equal records, checked by comparing the whole settings; endpoints are
  // parsed into parts such as scheme and host.
  UpdaterSettings settings = read_ok(camel);
  EXPECT_TRUE(settings.dangerous_insecure_transport_protocol);
  EXPECT_TRUE(settings.dangerous_accept_invalid_certs);
  EXPECT_TRUE(settings.dangerous_accept_invalid_hostnames);
  EXPECT_TRUE(settings.require_signed_version);
  EXPECT_TRUE(settings.allow_downgrades);
  ASSERT_EQ(settings.endpoints.size(), 2u);
  EXPECT_EQ(settings.endpoints[0].host, "a.example");
  EXPECT_EQ(settings.endpoints[1].scheme, "https");
  EXPECT_EQ(settings.windows.installer_args, (std::vector<std::string>{"/S", "/D=x"}));
  EXPECT_EQ(settings.windows.install_mode, InstallMode::quiet);
  EXPECT_EQ(read_ok(kebab), settings);
}

TEST(UpdaterSettings, InstallModeAsTextOrSingleKeyObject) {
  struct Case {
    const char* windows;
    InstallMode mode;
  } cases[] = {
      {R"({"installMode": "basicUi"})", InstallMode::basic_ui},
      {R"({"installMode": "quiet"})", InstallMode::quiet},
      {R"({"installMode": "passive"})", InstallMode::passive},
      {R"({"installMode": {"basicUi": null}})", InstallMode::basic_ui},
      {R"({"install-mode": {"quiet": null}})", InstallMode::quiet},
      {R"({})", InstallMode::passive},
  };
  // installMode may be a plain variant name or a map with that one name as key and null as value;
  // the kebab key works in either form, and an empty windows map leaves passive.
  for (const Case& c : cases) {
    std::string text = std::string(R"({"pubkey": "k", "windows": )") + c.windows + "}";
    EXPECT_EQ(read_ok(text).windows.install_mode, c.mode) << c.windows;
  }
  // install_mode_name gives back the camelCase text form the reader accepts.
  EXPECT_EQ(install_mode_name(InstallMode::basic_ui), "basicUi");
  EXPECT_EQ(install_mode_name(InstallMode::passive), "passive");
}

TEST(UpdaterSettings, UnknownKeysAreSkippedAtBothLevels) {
  // Unknown keys are skipped with their whole value, so the pubkey nested under extra is never
  // read. Keys match exactly: Pubkey, the snake_case key and installerargs are unknown, and the
  // wrongly typed values under them are never checked.
  UpdaterSettings settings = read_ok(R"({
    "extra": {"deep": [1, {"pubkey": 5}, [[[]]]]}, "pubkey": "k", "Pubkey": 1,
    "dangerous_accept_invalid_certs": "snake case is not an alias",
    "windows": {"installMode": "quiet", "other": [true, null], "installerargs": 3},
    "endpoints": ["https://u.example/"], "tail": null})");
  EXPECT_EQ(settings.pubkey, "k");
  EXPECT_FALSE(settings.dangerous_accept_invalid_certs);
  EXPECT_EQ(settings.windows.install_mode, InstallMode::quiet);
  EXPECT_TRUE(settings.windows.installer_args.empty());
  EXPECT_EQ(settings.endpoints.size(), 1u);
  // An unknown key may repeat: only known fields are counted.
  EXPECT_EQ(read_ok(R"({"pubkey": "k", "x": 1, "x": 2})").pubkey, "k");
}

// A duplicate is reported under the camelCase name even when its second occurrence uses the kebab
// spelling. Variant names have no aliases and are case-sensitive, so Passive and basic-ui are
// refused. Any non-https scheme, ftp included, trips the insecure rule, even beside an https
// endpoint.
TEST(UpdaterSettings, ErrorTexts) {
  struct Case {
    const char* text;
    std::string error;
  } cases[] = {
      {R"({})", "missing field `pubkey`"},
      {R"({"endpoints": [], "windows": {}})", "missing field `pubkey`"},
      {R"({"pubkey": "a", "pubkey": "b"})", "duplicate field `pubkey`"},
      {R"({"pubkey": "a", "allowDowngrades": true, "allow-downgrades": false})",
       "duplicate field `allowDowngrades`"},
      {R"({"pubkey": "a", "windows": {}, "windows": {}})", "duplicate field `windows`"},
      {R"({"pubkey": "a", "windows": {"installMode": "quiet", "install-mode": "quiet"}})",
       "duplicate field `installMode`"},
      {R"({"pubkey": "a", "windows": {"installerArgs": [], "installer-args": []}})",
       "duplicate field `installerArgs`"},
      {R"({"pubkey": "a", "windows": {"installMode": "silent"}})",
       "unknown variant `silent`, expected one of `basicUi`, `quiet`, `passive`"},
      {R"({"pubkey": "a", "windows": {"installMode": "Passive"}})",
       "unknown variant `Passive`, expected one of `basicUi`, `quiet`, `passive`"},
      {R"({"pubkey": "a", "windows": {"installMode": {"basic-ui": null}}})",
       "unknown variant `basic-ui`, expected one of `basicUi`, `quiet`, `passive`"},
      {R"({"pubkey": "k", "endpoints": ["http://updates.example/latest.json"]})",
       std::string(insecure_error)},
      {R"({"pubkey": "k", "endpoints": ["https://a.example/", "ftp://b.example/"]})",
       std::string(insecure_error)},
      // Reading ends at the first fault, in the order of the text.
      {R"({"pubkey": "a", "windows": {"installMode": "x"}, "pubkey": "b"})",
       "unknown variant `x`, expected one of `basicUi`, `quiet`, `passive`"},
      {R"({"endpoints": ["http://a.example/"]})", "missing field `pubkey`"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_error(c.text), c.error) << c.text;
}

TEST(UpdaterSettings, InsecureEndpointsNeedTheExplicitSwitch) {
  // The switch comes after the endpoint in the text yet still lets it through, so the scheme rule
  // is applied once the whole record is read; that is also why a missing pubkey is reported before
  // an http endpoint.
  UpdaterSettings settings = read_ok(
      R"({"pubkey": "k", "endpoints": ["http://127.0.0.1:8080/latest.json"],
          "dangerousInsecureTransportProtocol": true})");
  ASSERT_EQ(settings.endpoints.size(), 1u);
  EXPECT_EQ(settings.endpoints[0].scheme, "http");
  // An explicit false acts like leaving the switch out, and a loopback address gets no exception.
  EXPECT_EQ(read_error(R"({"pubkey": "k", "endpoints": ["http://127.0.0.1/"],
                           "dangerousInsecureTransportProtocol": false})"),
            insecure_error);
}

// The top level must be a JSON object; messages name the found type and its value and tell
// integers from floating-point numbers. In the map form of installMode the value must be null and
// the map must hold exactly one key.
TEST(UpdaterSettings, WrongTypesAreRefused) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {R"("pubkey")", "invalid type: string \"pubkey\", expected a map"},
      {R"([])", "invalid type: sequence, expected a map"},
      {R"(null)", "invalid type: null, expected a map"},
      {R"({"pubkey": 5})", "invalid type: integer `5`, expected a string"},
      {R"({"pubkey": "k", "allowDowngrades": "yes"})",
       "invalid type: string \"yes\", expected a boolean"},
      {R"({"pubkey": "k", "requireSignedVersion": 1.5})",
       "invalid type: floating point `1.5`, expected a boolean"},
      {R"({"pubkey": "k", "endpoints": "https://a.example/"})",
       "invalid type: string \"https://a.example/\", expected a sequence"},
      {R"({"pubkey": "k", "endpoints": [7]})", "invalid type: integer `7`, expected a string"},
      {R"({"pubkey": "k", "endpoints": [["https://a.example/"]]})",
       "invalid type: sequence, expected a string"},
      {R"({"pubkey": "k", "windows": null})", "invalid type: null, expected a map"},
      {R"({"pubkey": "k", "windows": {"installerArgs": [false]}})",
       "invalid type: boolean `false`, expected a string"},
      {R"({"pubkey": "k", "windows": {"installMode": 2}})",
       "invalid type: integer `2`, expected a string or a single-key map naming the install mode"},
      {R"({"pubkey": "k", "windows": {"installMode": {"quiet": 1}}})",
       "invalid type: integer `1`, expected unit"},
      {R"({"pubkey": "k", "windows": {"installMode": {}}})",
       "invalid value: an empty map, expected one of `basicUi`, `quiet`, `passive`"},
      {R"({"pubkey": "k", "windows": {"installMode": {"quiet": null, "passive": null}}})",
       "invalid value: a map with more than one key, expected one of `basicUi`, `quiet`, "
       "`passive`"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_error(c.text), c.error) << c.text;
}

TEST(UpdaterSettings, EndpointsMustBeAbsoluteUrls) {
  std::string error = read_error(R"({"pubkey": "k", "endpoints": ["/download/latest.json"]})");
  // rfind at position 0 is a starts-with check: the message must open by quoting the endpoint,
  // whatever detail the URL parser adds after it.
  EXPECT_EQ(error.rfind("invalid endpoint \"/download/latest.json\": ", 0), 0u) << error;
}

TEST(UpdaterSettings, BadJsonTextIsRefusedWithTheParserMessage) {
  // Empty or blank text, unclosed or trailing input, a trailing comma and malformed UTF-8 in any
  // form are refused by the JSON parser itself.
  const char* bad[] = {
      "",
      "   ",
      R"({"pubkey": "k")",
      R"({"pubkey": "k)",
      R"({"pubkey": "k"} trailing)",
      R"({"pubkey": "k",})",
      "{\"pubkey\": \"\xff\xfe\"}",      // not UTF-8
      "{\"pubkey\": \"\xc3\"}",          // truncated sequence
      "{\"pubkey\": \"\xed\xa0\x80\"}",  // an encoded surrogate
      R"({"pubkey": "\ud800"})",         // a lone surrogate escape
  };
  for (const char* text : bad) {
    std::string error = read_error(text);
    EXPECT_EQ(error.rfind("parse error", 0), 0u) << error;
  }
  // A nested value under an unknown key is skipped up to the depth limit,
  // counted from the record, and refused past it.
  using testing::nested_json;
  using testing::Nesting;
  for (const auto nesting : {Nesting::arrays, Nesting::objects}) {
    // Places a value nested depth levels deep under the unknown key x, one level inside the record
    // object.
    const auto under_unknown = [&](std::size_t depth) {
      return R"({"pubkey": "k", "x": )" + nested_json(depth, nesting) + "}";
    };
    // The record object adds one level, so max_depth - 1 levels under x reach exactly the limit
    // and are still skipped.
    EXPECT_EQ(read_ok(under_unknown(json::max_depth - 1)).pubkey, "k");
    for (const std::size_t depth : {json::max_depth, std::size_t{10'000}}) {
      EXPECT_TRUE(read_error(under_unknown(depth)).starts_with("nesting deeper than 128 levels"));
      const auto open = R"({"pubkey": "k", "x": )" + nested_json(depth, nesting);
      // Cutting depth characters off the end leaves the text unfinished, yet the depth error still
      // comes first, so the limit is hit while descending, before the missing end is seen.
      EXPECT_TRUE(read_error(open.substr(0, open.size() - depth))
                      .starts_with("nesting deeper than 128 levels"));
    }
  }
  // At top level there is no enclosing record, so max_depth nested arrays stay within the limit
  // and fail only the check for a map.
  EXPECT_EQ(read_error(nested_json(json::max_depth, Nesting::arrays)),
            "invalid type: sequence, expected a map");
}

TEST(UpdaterSettings, ReadsAValueHeldAsJson) {
  nlohmann::ordered_json value = {{"endpoints", {"https://u.example/latest.json"}},
                                  {"pubkey", "k"},
                                  {"windows", {{"installMode", "passive"}}}};
  // Reads from a parsed value rather than text; its strings are still checked for UTF-8, so the
  // invalid byte in pubkey is refused.
  auto settings = read_updater_settings_value(value);
  ASSERT_TRUE(settings.ok()) << settings.error();
  EXPECT_EQ(settings->endpoints.at(0).path, "/latest.json");
  nlohmann::ordered_json not_utf8 = {{"pubkey", "\xff"}};
  EXPECT_FALSE(read_updater_settings_value(not_utf8).ok());
}

TEST(UpdaterSettings, PluginConfigErrorNamesTheKeyPath) {
  // The wrapper names the plugin and its key path under plugins ahead of the reader's own message.
  EXPECT_EQ(plugin_config_error("updater", "missing field `pubkey`"),
            "failed to initialize plugin `updater`: Error deserializing 'plugins.updater' within "
            "your Kavrin configuration: missing field `pubkey`");
}

}  // namespace
}  // namespace kavrin
