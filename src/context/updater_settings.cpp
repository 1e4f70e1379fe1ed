#include "context/updater_settings.hpp"

#include <array>
#include <optional>
#include <utility>

#include "base/json_reader.hpp"

namespace kavrin {
namespace {

using nlohmann::json;
using JsonKind = kavrin::json::Kind;
using kavrin::json::describe_value;

enum class Field {
  unknown,
  insecure_transport,
  invalid_certs,
  invalid_hostnames,
  endpoints,
  pubkey,
  require_signed_version,
  allow_downgrades,
  windows,
  installer_args,
  install_mode,
};

struct FieldName {
  std::string_view key;
  std::string_view alias;  // empty: the key has none
  Field field;
};

constexpr std::array settings_fields{
    FieldName{"dangerousInsecureTransportProtocol", "dangerous-insecure-transport-protocol",
              Field::insecure_transport},
    FieldName{"dangerousAcceptInvalidCerts", "dangerous-accept-invalid-certs",
              Field::invalid_certs},
    FieldName{"dangerousAcceptInvalidHostnames", "dangerous-accept-invalid-hostnames",
              Field::invalid_hostnames},
    FieldName{"endpoints", "", Field::endpoints},
    FieldName{"pubkey", "", Field::pubkey},
    FieldName{"requireSignedVersion", "require-signed-version", Field::require_signed_version},
    FieldName{"allowDowngrades", "allow-downgrades", Field::allow_downgrades},
    FieldName{"windows", "", Field::windows},
};

constexpr std::array windows_fields{
    FieldName{"installerArgs", "installer-args", Field::installer_args},
    FieldName{"installMode", "install-mode", Field::install_mode},
};

constexpr std::array install_modes{
    std::pair{std::string_view{"basicUi"}, InstallMode::basic_ui},
    std::pair{std::string_view{"quiet"}, InstallMode::quiet},
    std::pair{std::string_view{"passive"}, InstallMode::passive},
};

constexpr std::string_view install_mode_expected = "one of `basicUi`, `quiet`, `passive`";

// `text` as a JSON string, ill-formed UTF-8 replaced.
std::string json_quoted(const std::string& text) {
  return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

enum class Frame { settings, windows, install_mode_object, endpoints, installer_args };

// Reads the settings straight from the parser's events, in the order of the
// text, so that a repeated key is seen and the first fault is the one reported.
class SettingsReader final : public nlohmann::json_sax<json> {
 public:
  Result<UpdaterSettings> finish(bool parsed) {
    if (error_) return fail(std::move(*error_));
    if (!parsed) return fail("invalid JSON");  // not reached: every stop sets a text
    return std::move(settings_);
  }

  bool null() override { return value(Kind::null, describe_value(JsonKind::null)); }
  bool boolean(bool b) override {
    return value(Kind::boolean, describe_value(JsonKind::boolean, b ? "true" : "false"), b);
  }
  bool number_integer(number_integer_t n) override {
    return value(Kind::number, describe_value(JsonKind::integer, std::to_string(n)));
  }
  bool number_unsigned(number_unsigned_t n) override {
    return value(Kind::number, describe_value(JsonKind::integer, std::to_string(n)));
  }
  bool number_float(number_float_t, const string_t& text) override {
    return value(Kind::number, describe_value(JsonKind::floating, text));
  }
  bool string(string_t& text) override {
    return value(Kind::string, describe_value(JsonKind::string, text), false, &text);
  }
  bool binary(binary_t&) override { return value(Kind::number, "byte array"); }

  bool start_object(std::size_t) override {
    if (skip_depth_ > 0 || skip_next_) return enter_skipped();
    switch (expected()) {
      case Field::windows:
        return push(Frame::windows);
      case Field::install_mode:
        return push(Frame::install_mode_object);
      case Field::unknown:
        if (frames_.empty()) return push(Frame::settings);
        [[fallthrough]];
      default:
        return unexpected(describe_value(JsonKind::object));
    }
  }

  bool key(string_t& name) override {
    if (skip_depth_ > 0) return true;
    switch (frames_.back()) {
      case Frame::settings:
        return field_key(name, settings_fields, seen_settings_);
      case Frame::windows:
        return field_key(name, windows_fields, seen_windows_);
      case Frame::install_mode_object:
        return variant_key(name);
      default:
        return true;  // not reached: arrays have no keys
    }
  }

  bool end_object() override {
    if (skip_depth_ > 0) return leave_skipped();
    Frame frame = frames_.back();
    frames_.pop_back();
    if (frame == Frame::install_mode_object && !variant_seen_) {
      return stop("invalid value: an empty map, expected " + std::string(install_mode_expected));
    }
    if (frame == Frame::settings) return validate();
    return true;
  }

  bool start_array(std::size_t) override {
    if (skip_depth_ > 0 || skip_next_) return enter_skipped();
    switch (expected()) {
      case Field::endpoints:
        return push(Frame::endpoints);
      case Field::installer_args:
        return push(Frame::installer_args);
      default:
        return unexpected(describe_value(JsonKind::array));
    }
  }

  bool end_array() override {
    if (skip_depth_ > 0) return leave_skipped();
    frames_.pop_back();
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    // Drop the library's "[json.exception.parse_error.101] " prefix.
    std::string_view text = e.what();
    if (auto end = text.find("] "); !text.empty() && text.front() == '[' && end != text.npos) {
      text.remove_prefix(end + 2);
    }
    // The echo of the last bytes read may be ill-formed UTF-8; keep the text printable.
    std::string message(text);
    if (json_quoted(message).find("\ufffd") != std::string::npos) {
      message = message.substr(0, message.find("; last read:"));
    }
    return stop(std::move(message));
  }

 private:
  // The field whose value comes next, judged from the innermost frame.
  Field expected() const {
    if (frames_.empty()) return Field::unknown;
    switch (frames_.back()) {
      case Frame::endpoints:
      case Frame::installer_args:
        return Field::unknown;  // elements are scalars, handled in value()
      default:
        return pending_;
    }
  }

  template <std::size_t N>
  bool field_key(const std::string& name, const std::array<FieldName, N>& fields,
                 std::array<bool, N>& seen) {
    for (std::size_t i = 0; i < N; ++i) {
      if (name == fields[i].key || (!fields[i].alias.empty() && name == fields[i].alias)) {
        if (seen[i]) return stop("duplicate field `" + std::string(fields[i].key) + "`");
        seen[i] = true;
        pending_ = fields[i].field;
        return true;
      }
    }
    skip_next_ = true;  // keys the reader does not know are ignored
    return true;
  }

  bool variant_key(const std::string& name) {
    if (variant_seen_) {
      return stop("invalid value: a map with more than one key, expected " +
                  std::string(install_mode_expected));
    }
    variant_seen_ = true;
    if (!set_install_mode(name)) return false;
    pending_ = Field::unknown;
    return true;
  }

  bool set_install_mode(const std::string& name) {
    for (auto [word, mode] : install_modes) {
      if (name == word) {
        settings_.windows.install_mode = mode;
        return true;
      }
    }
    return stop("unknown variant `" + name + "`, expected " + std::string(install_mode_expected));
  }

  enum class Kind { null, boolean, number, string };

  // One scalar value; `flag` holds a boolean's value, `text` a string's.
  bool value(Kind kind, const std::string& described, bool flag = false,
             const std::string* text = nullptr) {
    if (skip_depth_ > 0) return true;
    if (skip_next_) {
      skip_next_ = false;
      return true;
    }
    if (frames_.empty()) return unexpected(described);
    switch (frames_.back()) {
      case Frame::endpoints: {
        if (kind != Kind::string) return unexpected(described);
        auto url = parse_url(*text);
        if (!url) return stop("invalid endpoint " + json_quoted(*text) + ": " + url.error());
        settings_.endpoints.push_back(std::move(*url));
        return true;
      }
      case Frame::installer_args:
        if (kind != Kind::string) return unexpected(described);
        settings_.windows.installer_args.push_back(*text);
        return true;
      case Frame::install_mode_object:
        // A unit variant written as a map carries null.
        return kind == Kind::null || unexpected(described);
      default:
        break;
    }
    switch (pending_) {
      case Field::insecure_transport:
        return set_flag(settings_.dangerous_insecure_transport_protocol, kind, flag, described);
      case Field::invalid_certs:
        return set_flag(settings_.dangerous_accept_invalid_certs, kind, flag, described);
      case Field::invalid_hostnames:
        return set_flag(settings_.dangerous_accept_invalid_hostnames, kind, flag, described);
      case Field::require_signed_version:
        return set_flag(settings_.require_signed_version, kind, flag, described);
      case Field::allow_downgrades:
        return set_flag(settings_.allow_downgrades, kind, flag, described);
      case Field::pubkey:
        if (kind != Kind::string) return unexpected(described);
        settings_.pubkey = *text;
        have_pubkey_ = true;
        return true;
      case Field::install_mode:
        if (kind != Kind::string) return unexpected(described);
        return set_install_mode(*text);
      default:
        return unexpected(described);
    }
  }

  bool set_flag(bool& target, Kind kind, bool flag, const std::string& described) {
    if (kind != Kind::boolean) return unexpected(described);
    target = flag;
    return true;
  }

  // "invalid type: <what was met>, expected <what the place takes>".
  bool unexpected(const std::string& described) {
    return stop("invalid type: " + described + ", expected " + std::string(expected_here()));
  }

  std::string_view expected_here() const {
    if (frames_.empty()) return "a map";
    switch (frames_.back()) {
      case Frame::endpoints:
      case Frame::installer_args:
        return "a string";
      case Frame::install_mode_object:
        return "unit";
      default:
        break;
    }
    switch (pending_) {
      case Field::endpoints:
      case Field::installer_args:
        return "a sequence";
      case Field::windows:
        return "a map";
      case Field::install_mode:
        return "a string or a single-key map naming the install mode";
      case Field::pubkey:
        return "a string";
      default:
        return "a boolean";
    }
  }

  bool push(Frame frame) {
    frames_.push_back(frame);
    if (frame == Frame::install_mode_object) variant_seen_ = false;
    pending_ = Field::unknown;
    return true;
  }

  bool enter_skipped() {
    skip_next_ = false;
    ++skip_depth_;
    return true;
  }

  bool leave_skipped() {
    --skip_depth_;
    return true;
  }

  // After the last key: the public key is required, and endpoints must be
  // secure unless insecure transport was asked for explicitly.
  bool validate() {
    if (!have_pubkey_) return stop("missing field `pubkey`");
    if (!settings_.dangerous_insecure_transport_protocol) {
      for (const Url& endpoint : settings_.endpoints) {
        if (endpoint.scheme != "https") {
          return stop("The configured updater endpoint must use a secure protocol like `https`.");
        }
      }
    }
    return true;
  }

  bool stop(std::string text) {
    if (!error_) error_ = std::move(text);
    return false;
  }

  UpdaterSettings settings_;
  bool have_pubkey_ = false;
  std::array<bool, settings_fields.size()> seen_settings_{};
  std::array<bool, windows_fields.size()> seen_windows_{};
  std::vector<Frame> frames_;
  Field pending_ = Field::unknown;
  bool variant_seen_ = false;
  bool skip_next_ = false;      // the next value belongs to an unknown key
  std::size_t skip_depth_ = 0;  // nesting inside a skipped value
  std::optional<std::string> error_;
};

}  // namespace

std::string_view install_mode_name(InstallMode mode) {
  for (auto [word, candidate] : install_modes) {
    if (candidate == mode) return word;
  }
  return {};
}

Result<UpdaterSettings> read_updater_settings(std::string_view json_text) {
  SettingsReader reader;
  bool parsed = nlohmann::json::sax_parse(json_text.begin(), json_text.end(), &reader);
  return reader.finish(parsed);
}

Result<UpdaterSettings> read_updater_settings_value(const nlohmann::ordered_json& value) {
  std::string text;
  try {
    text = value.dump();
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());  // a string that is not UTF-8
  }
  return read_updater_settings(std::string_view(text));
}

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
