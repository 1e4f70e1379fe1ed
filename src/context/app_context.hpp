// The application context: the whole configuration of the program, compiled
// in and built once at start-up by `build_app_context`. After the build it is
// only read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/http_header.hpp"
#include "base/semver.hpp"
#include "base/url.hpp"
#include "context/grant_table.hpp"
#include "context/permission_table.hpp"
#include "context/window_settings.hpp"

namespace kavrin {

// Security of the pages the program serves: nothing is set in this program.
struct SecuritySettings {
  std::optional<std::string> csp;
  std::optional<std::string> dev_csp;
  // Freeze the page's Object.prototype before any page script runs.
  bool freeze_prototype = false;
  // Folder of an isolation frame; unset means no isolation (the brownfield pattern).
  std::optional<std::filesystem::path> isolation_folder;
  std::vector<std::string> capabilities;
  HeaderList headers;                   // extra response headers
  bool asset_protocol_enabled = false;  // local file-access scheme
  std::vector<std::string> asset_protocol_scope;
};

struct TrayIconSettings {
  std::filesystem::path icon_path;
  std::optional<std::string> tooltip;
};

struct AppSection {
  std::vector<WindowSettings> window_settings;
  SecuritySettings security;
  std::optional<TrayIconSettings> tray_icon;
  // "withGlobalKavrin": pages receive the global API object and the plug-in APIs.
  bool with_global_kavrin = false;
  bool macos_private_api = false;     // macOS only
  bool linux_desktop_app_id = false;  // Linux desktop files only
};

struct BuildSection {
  std::optional<Url> frontend_location;  // where the page comes from
  std::optional<Url> dev_address;        // the address used during development
};

enum class WebviewInstallKind {
  skip,
  download_bootstrapper,
  embed_bootstrapper,
  offline_installer,
  fixed_runtime,
};

struct WebviewInstallMode {
  WebviewInstallKind kind = WebviewInstallKind::download_bootstrapper;
  bool silent = true;
  // For fixed_runtime: the run-time's folder, relative to the executable's.
  std::filesystem::path fixed_runtime_folder;
};

struct DiskImagePoint {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
};

// The installer section. Only a fixed web-view run-time matters at run time;
// the rest are package defaults for other platforms, kept as built.
struct InstallerSection {
  std::vector<std::string> icon_paths;
  WebviewInstallMode webview_install_mode;
  std::uint32_t rpm_release = 1;
  std::string macos_minimum_version = "10.13";
  std::string ios_minimum_version = "14.0";
  DiskImagePoint disk_image_window_size{660, 400};
  DiskImagePoint disk_image_app_position{180, 170};
  DiskImagePoint disk_image_applications_link_position{480, 170};
  std::uint32_t android_min_sdk = 24;
};

struct AppSettings {
  std::optional<std::string> product_name;
  std::optional<std::string> main_executable_name;
  std::optional<std::string> version;
  std::string identifier;  // reverse-domain form
  AppSection app;
  BuildSection build;
  InstallerSection bundle;
  // Plug-in name to its configuration; only "updater" has one.
  std::map<std::string, nlohmann::ordered_json, std::less<>> plugin_settings;
};

struct ProductInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// The application's own pages: path to Brotli-compressed contents, with the
// content-security-policy hashes per HTML page and for all pages. Empty here:
// the program serves no pages of its own.
class AssetTable {
 public:
  using Assets = std::map<std::string, std::vector<std::uint8_t>, std::less<>>;

  AssetTable() = default;
  AssetTable(Assets assets,
             std::map<std::string, std::vector<std::string>, std::less<>> page_hashes,
             std::vector<std::string> global_hashes);

  const std::vector<std::uint8_t>* find(std::string_view path) const;
  const std::vector<std::string>& csp_hashes(std::string_view html_path) const;
  const std::vector<std::string>& global_csp_hashes() const { return global_hashes_; }
  Assets::const_iterator begin() const { return assets_.begin(); }
  Assets::const_iterator end() const { return assets_.end(); }
  bool empty() const { return assets_.empty(); }

 private:
  Assets assets_;
  std::map<std::string, std::vector<std::string>, std::less<>> page_hashes_;
  std::vector<std::string> global_hashes_;
};

// Raw RGBA pixels, 8 bits per channel, row by row; the bytes are static.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> rgba;
};

// How page scripts are assembled; brownfield: no isolation frame.
enum class ScriptPattern { brownfield };

struct AppContext {
  AppSettings settings;
  AssetTable asset_table;
  Image default_window_icon;
  std::optional<std::vector<std::uint8_t>> app_icon;  // an encoded icon; none here
  ProductInfo product_info;
  ScriptPattern script_pattern = ScriptPattern::brownfield;
  PermissionTables permission_tables;
  GrantTable grant_table;
  // The global API script, then the plug-in API scripts (autostart,
  // notification, process, updater). Static texts, referenced.
  std::optional<std::vector<std::string_view>> page_scripts;
};

// The settings a build compiles in (CMake cache variables).
struct BuildSettings {
  std::string_view identifier;
  std::string_view service_url;
  std::string_view update_endpoint;
  std::string_view update_pubkey;
};

// This build's values, from "context/build_settings.hpp".
BuildSettings compiled_build_settings();

// The grants' origin pattern text: the service's HTTPS origin and "/*".
std::string service_origin_pattern(const Url& service_url);

// Builds the context. Reports no error: a compiled-in value that fails to
// parse or compile throws std::runtime_error, which start-up treats as a
// failed context (the context thread catches it and the process ends).
AppContext build_app_context(AssetTable assets,
                             const BuildSettings& settings = compiled_build_settings());

}  // namespace kavrin
