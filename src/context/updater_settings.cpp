/*
 * Reads the updater plug-in's JSON settings into UpdaterSettings. read_updater_settings parses the
 * text, requires a map at the root and passes each recognised member, by its index in
 * settings_fields, to read_field through json::read_members. The windows member goes one level
 * deeper through read_windows with its own field set, and unknown members are ignored at both
 * levels. Only after every member is read does validate check the public key and the endpoint
 * schemes, so member order in the input does not matter. The first error stops reading and is
 * returned unchanged.
 */
#include "context/updater_settings.hpp"

#include <array>
#include <utility>

#include "base/json_reader.hpp"

namespace kavrin {
namespace {

using json::Value;

// These values are positions in settings_fields() and must follow its entries' order, because
// read_field switches on the index it is handed.
enum SettingsField : std::size_t {
  insecure_transport,
  invalid_certs,
  invalid_hostnames,
  endpoints,
  pubkey,
  require_signed_version,
  allow_downgrades,
  windows,
};

// Built once on first use and shared by every later call.
const json::FieldSet& settings_fields() {
  static const json::FieldSet fields({
      {"dangerousInsecureTransportProtocol", "dangerous-insecure-transport-protocol"},
      {"dangerousAcceptInvalidCerts", "dangerous-accept-invalid-certs"},
      {"dangerousAcceptInvalidHostnames", "dangerous-accept-invalid-hostnames"},
      {"endpoints"},
      {"pubkey"},
      {"requireSignedVersion", "require-signed-version"},
      {"allowDowngrades", "allow-downgrades"},
      {"windows"},
  });
  return fields;
}

// Positions in windows_fields(), in the same order as its entries.
enum WindowsField : std::size_t { installer_args, install_mode };

const json::FieldSet& windows_fields() {
  static const json::FieldSet fields(
      {{"installerArgs", "installer-args"}, {"installMode", "install-mode"}});
  return fields;
}

// One table serves both directions: install_mode_named maps words to modes and install_mode_name
// maps modes back.
constexpr std::array install_modes{
    std::pair{std::string_view{"basicUi"}, InstallMode::basic_ui},
    std::pair{std::string_view{"quiet"}, InstallMode::quiet},
    std::pair{std::string_view{"passive"}, InstallMode::passive},
};

constexpr std::string_view install_mode_expected = "one of `basicUi`, `quiet`, `passive`";

// Matching is exact and case-sensitive, so "Quiet" fails and the error lists the three accepted
// words.
Result<InstallMode> install_mode_named(std::string_view name) {
  for (auto [word, mode] : install_modes)
    if (name == word) return mode;
  return fail("unknown variant `" + std::string(name) + "`, expected " +
              std::string(install_mode_expected));
}

// A word, or a map whose single key is the word and whose value is null. The
// members are judged in their order, so the first fault is the one reported.
Result<InstallMode> read_install_mode(const Value& value) {
  if (value.is_string()) return install_mode_named(value.string());
  if (!value.is_object())
    return json::invalid_type(value, "a string or a single-key map naming the install mode");
  if (value.size() == 0)
    return fail("invalid value: an empty map, expected " + std::string(install_mode_expected));
  auto mode = install_mode_named(value.key(0));
  if (!mode) return mode;
  // Any value other than null, as in {"quiet": true}, is reported against that value before
  // surplus keys are considered.
  if (!value.member(0).is_null()) return json::invalid_type(value.member(0), "unit");
  // Example: {"quiet": null, "other": null} fails here, while {"bogus": null, "other": null} has
  // already failed on the unknown word.
  if (value.size() > 1)
    return fail("invalid value: a map with more than one key, expected " +
                std::string(install_mode_expected));
  return mode;
}

// Hands each text of an array of texts to `read_element`.
template <class ReadElement>
Result<void> read_texts(const Value& value, ReadElement&& read_element) {
  // Stops at the first element that is not a string or that read_element rejects; elements before
  // it have already been handed on.
  if (!value.is_array()) return json::invalid_type(value, "a sequence");
  for (std::size_t i = 0; i < value.size(); ++i) {
    auto text = json::read<std::string>(value.element(i));
    if (!text) return std::move(text).take_error();
    if (auto read = read_element(std::move(*text)); !read) return read;
  }
  return {};
}

// target is written only when the value is a boolean, so a failed read leaves the previous setting
// in place.
Result<void> read_flag(const Value& value, bool& target) {
  auto flag = json::read<bool>(value);
  if (!flag) return std::move(flag).take_error();
  target = *flag;
  return {};
}

Result<void> read_windows(const Value& value, WindowsUpdaterSettings& windows) {
  if (!value.is_object()) return json::invalid_type(value, "a map");
  return json::read_members(value, windows_fields(), json::UnknownFields::ignore,
                            [&](std::size_t field, const Value& v) -> Result<void> {
                              // Any other index is installer_args; each argument is appended,
                              // keeping the input's order.
                              if (field == install_mode) {
                                auto mode = read_install_mode(v);
                                if (!mode) return std::move(mode).take_error();
                                windows.install_mode = *mode;
                                return {};
                              }
                              return read_texts(v, [&](std::string arg) -> Result<void> {
                                windows.installer_args.push_back(std::move(arg));
                                return {};
                              });
                            });
}

Result<void> read_field(std::size_t field, const Value& value, UpdaterSettings& settings,
                        bool& have_pubkey) {
  switch (field) {
    case insecure_transport:
      return read_flag(value, settings.dangerous_insecure_transport_protocol);
    case invalid_certs:
      return read_flag(value, settings.dangerous_accept_invalid_certs);
    case invalid_hostnames:
      return read_flag(value, settings.dangerous_accept_invalid_hostnames);
    case require_signed_version:
      return read_flag(value, settings.require_signed_version);
    case allow_downgrades:
      return read_flag(value, settings.allow_downgrades);
    case endpoints:
      return read_texts(value, [&](std::string text) -> Result<void> {
        // Each endpoint is parsed as soon as it is read, but its scheme is checked only later in
        // validate.
        auto url = parse_url(text);
        if (!url) {
          // The text is dumped as JSON so that quotes and control characters in a bad endpoint
          // show escaped.
          return fail("invalid endpoint " + nlohmann::json(text).dump() + ": " + url.error());
        }
        settings.endpoints.push_back(std::move(*url));
        return {};
      });
    case pubkey: {
      auto text = json::read<std::string>(value);
      if (!text) return std::move(text).take_error();
      settings.pubkey = std::move(*text);
      have_pubkey = true;
      return {};
    }
    // windows is the only index not handled above.
    default:
      return read_windows(value, settings.windows);
  }
}

// The public key is required, and endpoints must be secure unless insecure
// transport was asked for explicitly.
Result<void> validate(const UpdaterSettings& settings, bool have_pubkey) {
  if (!have_pubkey) return json::missing_field("pubkey");
  if (settings.dangerous_insecure_transport_protocol) return {};
  for (const Url& endpoint : settings.endpoints) {
    if (endpoint.scheme != "https")
      return fail("The configured updater endpoint must use a secure protocol like `https`.");
  }
  return {};
}

// The parser's echo of the last bytes read may be ill-formed UTF-8; keep the
// text printable.
std::string printable_parse_error(std::string message) {
  const auto quoted =
      nlohmann::json(message).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // A replacement character in the dump marks bytes that were not UTF-8. The message is then cut
  // just before "; last read:", and kept whole if that marker is absent.
  if (quoted.find("\ufffd") != std::string::npos)
    message = message.substr(0, message.find("; last read:"));
  return message;
}

}  // namespace

std::string_view install_mode_name(InstallMode mode) {
  for (auto [word, candidate] : install_modes) {
    if (candidate == mode) return word;
  }
  // Returns an empty view for a mode that has no entry in install_modes.
  return {};
}

Result<UpdaterSettings> read_updater_settings(std::string_view json_text) {
  auto document = json::Document::parse(json_text);
  if (!document) return fail(printable_parse_error(std::move(document).take_error().message));
  const Value root = document->root();
  if (!root.is_object()) return json::invalid_type(root, "a map");
  UpdaterSettings settings;
  // Set by read_field when pubkey is present, because an empty string read for it must still count
  // as given.
  bool have_pubkey = false;
  auto read = json::read_members(root, settings_fields(), json::UnknownFields::ignore,
                                 [&](std::size_t field, const Value& value) {
                                   return read_field(field, value, settings, have_pubkey);
                                 });
  if (!read) return std::move(read).take_error();
  // Reached only when every member was read without error.
  if (auto valid = validate(settings, have_pubkey); !valid) return std::move(valid).take_error();
  return settings;
}

Result<UpdaterSettings> read_updater_settings_value(const nlohmann::ordered_json& value) {
  std::string text;
  try {
    // Dumping and re-parsing sends an in-memory value through the same reader, and so the same
    // error texts, as settings given as text.
    text = value.dump();
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());  // a string that is not UTF-8
  }
  return read_updater_settings(std::string_view(text));
}

// The plug-in name appears twice, once in backticks and once after "plugins.", and the reader's
// error is appended unchanged.
std::string plugin_config_error(std::string_view plugin, std::string_view reader_error) {
  std::string text = "failed to initialize plugin `";
  text += plugin;
  text += "`: Error deserializing 'plugins.";
  text += plugin;
  text += "' within your Kavrin configuration: ";
  text += reader_error;
  return text;
}

}  // namespace kavrin
