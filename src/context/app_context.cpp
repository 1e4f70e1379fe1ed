/*
 * Assembles the program's whole configuration from the compiled-in build settings.
 * `build_app_context` fills the settings sections through the helper builders, parses the version,
 * and builds the permission tables and then the grant table from them. It then attaches the
 * embedded window icon, the given asset table and the page scripts. Each fallible step goes
 * through `or_fatal`, so a value that fails to parse or compile throws instead of leaving a
 * partial context.
 */
#include "context/app_context.hpp"

#include <stdexcept>

#include "context/build_settings.hpp"
#include "embedded/scripts.hpp"

// The pixels of icons/32x32.png, compiled in at build time.
namespace kavrin::embedded {
extern const std::uint32_t default_window_icon_rgba_width;
extern const std::uint32_t default_window_icon_rgba_height;
extern const std::uint8_t default_window_icon_rgba[4096];
}  // namespace kavrin::embedded

namespace kavrin {
namespace {

// Throws with `what`, a colon and the result's error text, for example "the version does not
// parse: <error>"; on success the value is moved out of the by-value Result.
template <class T>
T or_fatal(Result<T> result, std::string_view what) {
  if (!result) throw std::runtime_error(std::string(what) + ": " + result.error());
  return std::move(result).value();
}

Url parse_service_url(std::string_view text) {
  return or_fatal(parse_url(text), "the service address does not parse");
}

AppSection app_section(const BuildSettings& settings) {
  AppSection app;
  app.window_settings.push_back(main_window_settings(parse_service_url(settings.service_url)));
  app.with_global_kavrin = true;
  return app;
}

// The same address text parsed once per use: equal values, none shared.
BuildSection build_section(const BuildSettings& settings) {
  BuildSection build;
  build.frontend_location = parse_service_url(settings.service_url);
  build.dev_address = parse_service_url(settings.service_url);
  return build;
}

InstallerSection installer_section() {
  InstallerSection bundle;
  bundle.icon_paths = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                       "icons/icon.ico"};
  // The fields in order are kind, silent = true, and an empty fixed-runtime folder, which only
  // fixed_runtime would use.
  bundle.webview_install_mode = {WebviewInstallKind::download_bootstrapper, true, {}};
  return bundle;
}

// Insertion order is part of the value: endpoints, pubkey, windows.
nlohmann::ordered_json updater_settings_json(const BuildSettings& settings) {
  nlohmann::ordered_json updater = nlohmann::ordered_json::object();
  // The endpoint list holds just the one compiled-in address.
  updater["endpoints"] = nlohmann::ordered_json::array({std::string(settings.update_endpoint)});
  updater["pubkey"] = std::string(settings.update_pubkey);
  nlohmann::ordered_json windows = nlohmann::ordered_json::object();
  windows["installMode"] = "passive";
  updater["windows"] = std::move(windows);
  return updater;
}

}  // namespace

AssetTable::AssetTable(Assets assets,
                       std::map<std::string, std::vector<std::string>, std::less<>> page_hashes,
                       std::vector<std::string> global_hashes)
    : assets_(std::move(assets)),
      page_hashes_(std::move(page_hashes)),
      global_hashes_(std::move(global_hashes)) {}

// The pointer refers into the table itself, so it must not outlive it; an unknown path gives null.
const std::vector<std::uint8_t>* AssetTable::find(std::string_view path) const {
  auto found = assets_.find(path);
  return found == assets_.end() ? nullptr : &found->second;
}

const std::vector<std::string>& AssetTable::csp_hashes(std::string_view html_path) const {
  // Unknown pages share one static empty list, so a valid reference is returned without
  // allocating.
  static const std::vector<std::string> none;
  auto found = page_hashes_.find(html_path);
  return found == page_hashes_.end() ? none : found->second;
}

BuildSettings compiled_build_settings() {
  return {build_settings::identifier, build_settings::service_url, build_settings::update_endpoint,
          build_settings::update_pubkey};
}

std::string service_origin_pattern(const Url& service_url) {
  return service_url.scheme + "://" + service_url.host_and_port() + "/*";
}

AppContext build_app_context(AssetTable assets, const BuildSettings& settings) {
  AppContext context;

  AppSettings& app = context.settings;
  app.product_name = "Kavrin";
  app.version = std::string(build_settings::version);
  app.identifier = std::string(settings.identifier);
  app.app = app_section(settings);
  app.build = build_section(settings);
  app.bundle = installer_section();
  app.plugin_settings.emplace("updater", updater_settings_json(settings));

  context.product_info = ProductInfo{
      .name = "Kavrin",
      .version = or_fatal(SemVer::parse(build_settings::version), "the version does not parse"),
      .authors = "",
      .description = "Kavrin — учёт денег, продаж и склада",
      .package_name = "kavrin-desktop",
  };

  // The permission tables must be stored before the next statements, which build the grant table
  // from this very member.
  context.permission_tables = build_permission_tables();
  // This is the fourth parse of the same address text, after one in the app section and two in the
  // build section.
  const std::string origin = service_origin_pattern(parse_service_url(settings.service_url));
  context.grant_table = or_fatal(build_grant_table(context.permission_tables, origin),
                                 "the grant table does not compile");

  // The span views the static embedded bytes, so no pixels are copied.
  context.default_window_icon =
      Image{embedded::default_window_icon_rgba_width, embedded::default_window_icon_rgba_height,
            embedded::default_window_icon_rgba};
  context.asset_table = std::move(assets);
  context.page_scripts = std::vector<std::string_view>{
      embedded::global_api_js,  embedded::autostart_api_js, embedded::notification_api_js,
      embedded::process_api_js, embedded::updater_api_js,
  };
  return context;
}

}  // namespace kavrin
