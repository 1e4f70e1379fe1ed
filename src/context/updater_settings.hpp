// The updater plug-in's settings and their reader. The settings are compiled
// into the context as JSON and read when the updater plug-in is initialised.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "base/url.hpp"

namespace kavrin {

enum class InstallMode { basic_ui, quiet, passive };

struct WindowsUpdaterSettings {
  std::vector<std::string> installer_args;
  InstallMode install_mode = InstallMode::passive;

  friend bool operator==(const WindowsUpdaterSettings&, const WindowsUpdaterSettings&) = default;
};

struct UpdaterSettings {
  bool dangerous_insecure_transport_protocol = false;
  bool dangerous_accept_invalid_certs = false;
  bool dangerous_accept_invalid_hostnames = false;
  std::vector<Url> endpoints;
  std::string pubkey;
  bool require_signed_version = false;
  bool allow_downgrades = false;
  WindowsUpdaterSettings windows;

  friend bool operator==(const UpdaterSettings&, const UpdaterSettings&) = default;
};

// The word of an install mode as the settings write it: "basicUi", "quiet", "passive".
std::string_view install_mode_name(InstallMode mode);

// Reads the settings from JSON text. The members are read in the order of the
// text, repeats included, so that a key given twice is seen and refused. Keys
// the reader does not know are skipped at both levels; the first fault ends
// the reading with its text, for example "missing field `pubkey`".
Result<UpdaterSettings> read_updater_settings(std::string_view json_text);

// The same for a value already held as JSON (such as the context's plug-in
// settings); a document cannot hold a repeated key, so none is found here.
Result<UpdaterSettings> read_updater_settings_value(const nlohmann::ordered_json& value);

// The message of a plug-in whose compiled-in configuration cannot be read:
// "failed to initialize plugin `updater`: Error deserializing 'plugins.updater'
// within your Kavrin configuration: " followed by the reader's text.
std::string plugin_config_error(std::string_view plugin, std::string_view reader_error);

}  // namespace kavrin
