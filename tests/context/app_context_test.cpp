/*
 * Checks the AppContext that build_app_context assembles from the compiled-in build settings and a
 * handed-in asset table. It covers app and window settings, security defaults, the installer
 * section, updater settings, product information, the window icon, page scripts, the permission
 * and grant tables, and assets. Most tests read one shared context built with an empty asset
 * table. Others build their own with changed BuildSettings. They show that the service address
 * feeds the window address, the frontend location, the dev address and the remote grant origins
 * together, and that an unparsable compiled value throws.
 */
#include "context/app_context.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <variant>

#include "context/build_settings.hpp"
#include "context/updater_settings.hpp"
#include "embedded/scripts.hpp"

namespace kavrin {
namespace {

using ::testing::ElementsAre;

// Built once: the context is large and read-only, as in the program.
const AppContext& context() {
  // The function-local static is built on the first call and reused by every test. The empty
  // braces hand in an empty asset table.
  static const AppContext built = build_app_context({});
  return built;
}

// The address is parsed again on each call, giving a fresh Url to compare by value.
Url service_url() { return parse_url(build_settings::service_url).value(); }

TEST(AppContext, SettingsHoldThisBuildsValues) {
  const AppSettings& settings = context().settings;
  EXPECT_EQ(settings.product_name, "Kavrin");
  EXPECT_EQ(settings.main_executable_name, std::nullopt);
  EXPECT_EQ(settings.version, "1.5.0");
  EXPECT_EQ(settings.identifier, build_settings::identifier);

  const AppSection& app = settings.app;
  ASSERT_EQ(app.window_settings.size(), 1u);
  const WindowSettings& window = app.window_settings[0];
  // The single window must equal what main_window_settings produces for the service address; the
  // field checks below pin those values.
  EXPECT_EQ(window, main_window_settings(service_url()));
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.title, "Kavrin");
  EXPECT_EQ(window.url.kind, PageKind::external);
  EXPECT_EQ(window.url.url, service_url());
  EXPECT_EQ(window.width, 1360);
  EXPECT_EQ(window.height, 860);
  EXPECT_TRUE(window.center);
  EXPECT_FALSE(window.decorations);

  const SecuritySettings& security = app.security;
  EXPECT_EQ(security.csp, std::nullopt);
  EXPECT_EQ(security.dev_csp, std::nullopt);
  EXPECT_FALSE(security.freeze_prototype);
  EXPECT_EQ(security.isolation_folder, std::nullopt);
  EXPECT_TRUE(security.capabilities.empty());
  EXPECT_TRUE(security.headers.empty());
  EXPECT_FALSE(security.asset_protocol_enabled);
  EXPECT_FALSE(app.tray_icon.has_value());
  EXPECT_TRUE(app.with_global_kavrin);
  EXPECT_FALSE(app.macos_private_api);
  EXPECT_FALSE(app.linux_desktop_app_id);
}

TEST(AppContext, TheThreeServiceAddressesAreEqualCopies) {
  const AppSettings& settings = context().settings;
  ASSERT_TRUE(settings.build.frontend_location.has_value());
  ASSERT_TRUE(settings.build.dev_address.has_value());
  // The frontend location, dev address and window address must all equal the same parsed service
  // address.
  EXPECT_EQ(*settings.build.frontend_location, service_url());
  EXPECT_EQ(*settings.build.dev_address, service_url());
  EXPECT_EQ(settings.app.window_settings[0].url.url, service_url());
  EXPECT_EQ(service_url().scheme, "https");
}

TEST(AppContext, InstallerSection) {
  const InstallerSection& bundle = context().settings.bundle;
  EXPECT_THAT(bundle.icon_paths, ElementsAre("icons/32x32.png", "icons/128x128.png",
                                             "icons/128x128@2x.png", "icons/icon.ico"));
  EXPECT_EQ(bundle.webview_install_mode.kind, WebviewInstallKind::download_bootstrapper);
  EXPECT_TRUE(bundle.webview_install_mode.silent);
  EXPECT_EQ(bundle.rpm_release, 1u);
  EXPECT_EQ(bundle.macos_minimum_version, "10.13");
  EXPECT_EQ(bundle.ios_minimum_version, "14.0");
  EXPECT_EQ(bundle.disk_image_window_size.x, 660u);
  EXPECT_EQ(bundle.disk_image_window_size.y, 400u);
  EXPECT_EQ(bundle.disk_image_app_position.x, 180u);
  EXPECT_EQ(bundle.disk_image_app_position.y, 170u);
  EXPECT_EQ(bundle.disk_image_applications_link_position.x, 480u);
  EXPECT_EQ(bundle.disk_image_applications_link_position.y, 170u);
  EXPECT_EQ(bundle.android_min_sdk, 24u);
}

TEST(AppContext, UpdaterPluginSettingsInInsertionOrder) {
  const auto& plugins = context().settings.plugin_settings;
  ASSERT_EQ(plugins.size(), 1u);
  const nlohmann::ordered_json& updater = plugins.at("updater");
  // ordered_json keeps insertion order, so comparing dump() strings also checks that the keys
  // appear as endpoints, pubkey, windows.
  nlohmann::ordered_json expected = nlohmann::ordered_json::object();
  expected["endpoints"] = {std::string(build_settings::update_endpoint)};
  expected["pubkey"] = std::string(build_settings::update_pubkey);
  expected["windows"] = {{"installMode", "passive"}};
  EXPECT_EQ(updater.dump(), expected.dump());

  // What the updater plug-in will read from it.
  auto settings = read_updater_settings(updater.dump());
  ASSERT_TRUE(settings.ok()) << settings.error();
  ASSERT_EQ(settings->endpoints.size(), 1u);
  EXPECT_EQ(settings->endpoints[0].scheme, "https");
  EXPECT_EQ(settings->endpoints[0].path, "/download/latest.json");
  EXPECT_EQ(settings->pubkey, build_settings::update_pubkey);
  // The passive install mode written above reads back equal to a default-constructed
  // WindowsUpdaterSettings.
  EXPECT_EQ(settings->windows, WindowsUpdaterSettings{});
}

TEST(AppContext, PublicKeyHasTheMinisignTextForm) {
  const std::string_view key = build_settings::update_pubkey;
  // The key is 152 characters, all drawn from the base64 alphabet and '='.
  ASSERT_EQ(key.size(), 152u);
  EXPECT_EQ(
      key.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
      std::string_view::npos);
}

TEST(AppContext, ProductInfo) {
  const ProductInfo& product = context().product_info;
  EXPECT_EQ(product.name, "Kavrin");
  // The version string splits into major, minor and patch, with empty pre-release and build parts.
  EXPECT_EQ(product.version.major, 1u);
  EXPECT_EQ(product.version.minor, 5u);
  EXPECT_EQ(product.version.patch, 0u);
  EXPECT_TRUE(product.version.pre_release.empty());
  EXPECT_TRUE(product.version.build.empty());
  EXPECT_EQ(product.authors, "");
  EXPECT_EQ(product.description, "Kavrin — учёт денег, продаж и склада");
  EXPECT_EQ(product.package_name, "kavrin-desktop");
}

std::array<std::uint8_t, 4> pixel(const Image& image, std::uint32_t x, std::uint32_t y) {
  // Pixels are row-major with four bytes each, so (11, 16) in a 32-wide image starts at (16 * 32 +
  // 11) * 4 = 2092. Callers must keep x below width and y below height.
  const std::uint8_t* p = &image.rgba[(y * image.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

TEST(AppContext, DefaultWindowIconIsTheStatic32x32Rgba) {
  const Image& icon = context().default_window_icon;
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  // 4096 is 32 * 32 pixels at 4 bytes each.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // Referenced, not copied: every context shows the same bytes.
  EXPECT_EQ(build_app_context({}).default_window_icon.rgba.data(), icon.rgba.data());
  // Decoded, not raw PNG bytes: transparent outside the rounded corners, an
  // opaque background, and the white letter through the middle of its stem.
  EXPECT_EQ(pixel(icon, 0, 0)[3], 0);
  EXPECT_EQ(pixel(icon, 31, 31)[3], 0);
  auto background = pixel(icon, 3, 16);
  EXPECT_EQ(background[3], 255);
  EXPECT_GT(background[2], background[0]);  // blue
  EXPECT_EQ(pixel(icon, 11, 16), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
}

TEST(AppContext, PageScriptsAreTheFiveStaticTextsInOrder) {
  ASSERT_TRUE(context().page_scripts.has_value());
  const auto& scripts = *context().page_scripts;
  ASSERT_EQ(scripts.size(), 5u);
  // The five scripts are compared in this fixed order, each by pointer and length against its
  // embedded text.
  const std::string_view expected[] = {embedded::global_api_js, embedded::autostart_api_js,
                                       embedded::notification_api_js, embedded::process_api_js,
                                       embedded::updater_api_js};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(scripts[i].data(), expected[i].data()) << i;  // the same bytes, not a copy
    EXPECT_EQ(scripts[i].size(), expected[i].size()) << i;
    EXPECT_FALSE(scripts[i].empty()) << i;
  }
}

TEST(AppContext, RecordKindsAndAccessTables) {
  EXPECT_EQ(context().script_pattern, ScriptPattern::brownfield);
  EXPECT_FALSE(context().app_icon.has_value());
  std::vector<std::string> keys;
  // permission_tables iterates its keys in byte order, so "core" precedes "core:app" and every
  // "core:" key precedes "notification".
  for (const auto& [key, table] : context().permission_tables) keys.push_back(key);
  EXPECT_THAT(keys,
              ElementsAre("autostart", "core", "core:app", "core:event", "core:image", "core:menu",
                          "core:path", "core:resources", "core:tray", "core:webview", "core:window",
                          "notification", "process", "updater"));
  const GrantTable& grants = context().grant_table;
  // The 122 commands carry 246 grants: two each, plus two more on one command, which the
  // grant-table tests show to be window's is_maximized.
  EXPECT_EQ(grants.allowed.size(), 122u);
  std::size_t count = 0;
  for (const auto& [command, list] : grants.allowed) {
    count += list.size();
    for (const SharedGrant& grant : list) {
      if (const auto* remote = std::get_if<RemoteContext>(&grant->context)) {
        // Every remote grant must carry the origin pattern derived from the current service
        // address.
        EXPECT_EQ(remote->origin.text, service_origin_pattern(service_url())) << command;
      }
    }
  }
  EXPECT_EQ(count, 246u);
  EXPECT_TRUE(grants.denied.empty());
}

TEST(AppContext, AssetTableIsEmptyAndStoredAsHandedIn) {
  const AssetTable& assets = context().asset_table;
  EXPECT_TRUE(assets.empty());
  EXPECT_EQ(assets.begin(), assets.end());
  // find returns nullptr for an unknown name, the empty name included. csp_hashes of an unknown
  // name is empty.
  EXPECT_EQ(assets.find("index.html"), nullptr);
  EXPECT_EQ(assets.find(""), nullptr);
  EXPECT_TRUE(assets.csp_hashes("index.html").empty());
  EXPECT_TRUE(assets.global_csp_hashes().empty());

  // The arguments are file bytes by name, CSP hashes by name, and global CSP hashes. The built
  // context must answer lookups with exactly these values.
  AssetTable given({{"index.html", {1, 2, 3}}}, {{"index.html", {"'sha256-x'"}}}, {"'sha256-g'"});
  AppContext built = build_app_context(given);
  ASSERT_NE(built.asset_table.find("index.html"), nullptr);
  EXPECT_EQ(*built.asset_table.find("index.html"), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_THAT(built.asset_table.csp_hashes("index.html"), ElementsAre("'sha256-x'"));
  EXPECT_THAT(built.asset_table.global_csp_hashes(), ElementsAre("'sha256-g'"));
}

TEST(AppContext, AnotherServiceAddressMovesEverythingTogether) {
  BuildSettings settings = compiled_build_settings();
  // The address has a mixed-case host, a non-default port and a path. Parsing lowercases the host,
  // so the expected value is written in lowercase.
  settings.service_url = "https://Books.Example.org:8443/app/";
  AppContext built = build_app_context({}, settings);
  const Url expected = parse_url("https://books.example.org:8443/app/").value();
  EXPECT_EQ(built.settings.app.window_settings.at(0).url.url, expected);
  EXPECT_EQ(built.settings.build.frontend_location, expected);
  EXPECT_EQ(built.settings.build.dev_address, expected);

  // The second grant is the remote one. Its origin keeps the port and drops the path.
  const auto& list = built.grant_table.allowed.at("plugin:updater|check");
  ASSERT_EQ(list.size(), 2u);
  const auto& remote = std::get<RemoteContext>(list[1]->context);
  EXPECT_EQ(remote.origin.text, "https://books.example.org:8443/*");
  Url page = parse_url("https://books.example.org:8443/app/ledger?x=1").value();
  // A page under the new origin, with any path and query, finds the grant. The compiled-in address
  // no longer does, so the grants follow the override.
  EXPECT_TRUE(
      find_grants(built.grant_table, "plugin:updater|check", "main", "main", Caller::remote(page))
          .has_value());
  Url old_service = service_url();
  EXPECT_FALSE(find_grants(built.grant_table, "plugin:updater|check", "main", "main",
                           Caller::remote(old_service))
                   .has_value());
}

TEST(AppContext, ServiceOriginPattern) {
  struct Case {
    const char* url;
    const char* pattern;
  } cases[] = {
      {"https://app.kavrin.example/", "https://app.kavrin.example/*"},
      {"https://app.kavrin.example/some/page?q=1#top", "https://app.kavrin.example/*"},
      {"https://APP.Kavrin.Example:443/", "https://app.kavrin.example/*"},
      {"https://app.kavrin.example:8443/", "https://app.kavrin.example:8443/*"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(service_origin_pattern(parse_url(c.url).value()), c.pattern) << c.url;
  }
}

TEST(AppContext, ACompiledInValueThatDoesNotParseIsFatal) {
  BuildSettings settings = compiled_build_settings();
  settings.service_url = "not an address";
  // A compiled-in address that fails to parse makes build_app_context throw runtime_error instead
  // of returning a context.
  EXPECT_THROW(build_app_context({}, settings), std::runtime_error);
}

}  // namespace
}  // namespace kavrin
