/*
 * Tests the grant table built from the permission tables for one remote origin pattern, and the
 * find_grants lookup over it. A suite fixture builds both tables once. granted_commands and
 * refused_commands name, in the table's key order, every command the permission tables mention,
 * split by whether the page holds it. Later tests fill small tables by hand with insert_grant to
 * check lookup order, replacement, denial and build failure.
 */
#include "context/grant_table.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace kavrin {
namespace {

// This is the remote origin handed to build_grant_table; every remote grant in the built table
// must carry exactly this text.
constexpr std::string_view origin_text = "https://app.kavrin.example/*";

using Strings = std::vector<std::string>;

// A plug-in name with its command words. identifiers expands each pair with command_identifier, so
// ("window", "unminimize") becomes "plugin:window|unminimize".
struct Family {
  std::string_view plugin;
  std::vector<std::string_view> words;
};

Strings identifiers(const std::vector<Family>& families) {
  // List order is kept, so an expanded list equals the table's keys only if its plug-ins and words
  // are already in byte order.
  Strings out;
  for (const Family& family : families) {
    for (std::string_view word : family.words)
      out.push_back(command_identifier(family.plugin, word));
  }
  return out;
}

// The commands the page holds, by plug-in in key order.
const std::vector<Family> granted_commands = {
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "shell_version",
      "supports_multiple_windows", "version"}},
    {"autostart", {"disable", "enable", "is_enabled"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"}},
    {"notification",
     {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
      "get_pending", "is_permission_granted", "list_channels", "notify", "permission_state",
      "register_action_types", "register_listener", "remove_active", "request_permission", "show"}},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
      "resolve_directory"}},
    {"process", {"restart"}},
    {"resources", {"close"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
      "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
      "set_title", "set_tooltip", "set_visible"}},
    {"updater", {"check", "download", "download_and_install", "install"}},
    {"webview",
     {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window",
     {"activity_name",
      "available_monitors",
      "close",
      "current_monitor",
      "cursor_position",
      "get_all_windows",
      "inner_position",
      "inner_size",
      "internal_toggle_maximize",
      "is_always_on_top",
      "is_closable",
      "is_decorated",
      "is_enabled",
      "is_focused",
      "is_fullscreen",
      "is_maximizable",
      "is_maximized",
      "is_minimizable",
      "is_minimized",
      "is_resizable",
      "is_visible",
      "minimize",
      "monitor_from_point",
      "outer_position",
      "outer_size",
      "primary_monitor",
      "scale_factor",
      "scene_identifier",
      "set_focus",
      "start_dragging",
      "theme",
      "title",
      "toggle_maximize",
      "unminimize"}},
};

// Commands the tables define and the page does not hold.
const std::vector<Family> refused_commands = {
    {"app",
     {"app_hide", "app_show", "default_window_icon", "fetch_data_store_identifiers",
      "remove_data_store", "set_app_theme", "set_dock_visibility"}},
    {"process", {"exit"}},
    {"webview",
     {"clear_all_browsing_data", "create_webview", "create_webview_window", "print", "reparent",
      "set_webview_auto_resize", "set_webview_background_color", "set_webview_focus",
      "set_webview_position", "set_webview_size", "set_webview_zoom", "webview_close",
      "webview_hide", "webview_show"}},
    {"window",
     {"center",
      "create",
      "destroy",
      "hide",
      "maximize",
      "request_user_attention",
      "set_always_on_bottom",
      "set_always_on_top",
      "set_background_color",
      "set_badge_count",
      "set_badge_label",
      "set_closable",
      "set_content_protected",
      "set_cursor_grab",
      "set_cursor_icon",
      "set_cursor_position",
      "set_cursor_visible",
      "set_decorations",
      "set_effects",
      "set_enabled",
      "set_focusable",
      "set_fullscreen",
      "set_icon",
      "set_ignore_cursor_events",
      "set_max_size",
      "set_maximizable",
      "set_min_size",
      "set_minimizable",
      "set_overlay_icon",
      "set_position",
      "set_progress_bar",
      "set_resizable",
      "set_shadow",
      "set_simple_fullscreen",
      "set_size",
      "set_size_constraints",
      "set_skip_taskbar",
      "set_theme",
      "set_title",
      "set_title_bar_style",
      "set_visible_on_all_workspaces",
      "show",
      "start_resize_dragging",
      "unmaximize"}},
};

class GrantTableTest : public testing::Test {
 protected:
  // Both tables are built once for the suite and shared through the static pointers.
  // TearDownTestSuite deletes the grant table first and the permission tables after it. A failed
  // build stops setup and reports its error text.
  static void SetUpTestSuite() {
    tables_ = new PermissionTables(build_permission_tables());
    Result<GrantTable> built = build_grant_table(*tables_, origin_text);
    ASSERT_TRUE(built.ok()) << built.error();
    table_ = new GrantTable(std::move(*built));
  }
  static void TearDownTestSuite() {
    delete table_;
    delete tables_;
  }

  // A parse failure is reported without stopping the test, and a default Url is returned in its
  // place.
  static Url url(std::string_view text) {
    Result<Url> parsed = parse_url(text);
    EXPECT_TRUE(parsed.ok()) << text;
    return parsed.ok() ? *parsed : Url{};
  }

  static inline PermissionTables* tables_ = nullptr;
  static inline GrantTable* table_ = nullptr;
};

TEST_F(GrantTableTest, HoldsExactlyTheGrantedCommandsInByteOrder) {
  Strings keys;
  std::size_t grants = 0;
  for (const auto& [key, list] : table_->allowed) {
    keys.push_back(key);
    grants += list.size();
  }
  // Keys iterate in byte order, so they must equal the granted list expanded in order. That gives
  // 122 commands, ending with window's unminimize. The 246 grants are two per command plus two
  // more on is_maximized.
  EXPECT_EQ(keys, identifiers(granted_commands));
  EXPECT_EQ(keys.size(), 122u);
  EXPECT_EQ(grants, 246u);
  EXPECT_EQ(keys.back(), "plugin:window|unminimize");

  for (const std::string& refused : identifiers(refused_commands)) {
    EXPECT_FALSE(table_->allowed.contains(refused)) << refused;
  }
  // Granted and refused together are every command the tables name.
  std::set<std::string> named;
  // This set holds every command named by any permission of any table, each mapped to its plug-in
  // through plugin_of_table. Granted plus refused must equal it exactly, so neither list misses a
  // command or names one the tables lack. Since no refused command is allowed, the two lists are
  // disjoint.
  for (const auto& [key, table] : *tables_) {
    for (const auto& [name, permission] : table.permissions) {
      for (const std::string& c : permission.commands_allowed) {
        named.insert(command_identifier(plugin_of_table(key), c));
      }
    }
  }
  Strings all = identifiers(granted_commands);
  for (std::string& refused : identifiers(refused_commands)) all.push_back(std::move(refused));
  EXPECT_EQ(std::set<std::string>(all.begin(), all.end()), named);

  // The built table has no denials and no command or global scopes, and it leaves app commands
  // outside access control.
  EXPECT_TRUE(table_->denied.empty());
  EXPECT_TRUE(table_->command_scopes.empty());
  EXPECT_TRUE(table_->global_scopes.empty());
  EXPECT_FALSE(table_->app_commands_access_controlled);
}

TEST_F(GrantTableTest, EveryCommandHasLocalThenRemoteForMainAndIsMaximizedTwice) {
  const WindowPattern main = *compile_window_pattern("main");
  for (const auto& [key, list] : table_->allowed) {
    // Grants come in local and remote pairs: local at even indices, remote at odd ones.
    // is_maximized has two pairs and every other command has one. Each grant names exactly the
    // "main" window pattern, compared by value with a fresh compile, and has no web-view pattern
    // and no scope key.
    ASSERT_EQ(list.size(), key == "plugin:window|is_maximized" ? 4u : 2u) << key;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const Grant& grant = *list[i];
      EXPECT_EQ(grant.window_patterns, std::vector<WindowPattern>{main}) << key;
      EXPECT_TRUE(grant.webview_patterns.empty());
      EXPECT_FALSE(grant.scope_key);
      if (i % 2 == 0) {
        EXPECT_TRUE(std::holds_alternative<LocalContext>(grant.context)) << key << " " << i;
      } else {
        ASSERT_TRUE(std::holds_alternative<RemoteContext>(grant.context)) << key << " " << i;
        EXPECT_EQ(std::get<RemoteContext>(grant.context).origin.text, origin_text);
      }
    }
  }
  // Each Remote grant compiled its own origin pattern.
  std::set<const void*> compiled;
  // There are 122 commands with one remote grant each, plus the second remote grant on
  // is_maximized, which gives 123 distinct pointers. So no two remote grants share a compiled
  // pattern, and none is null.
  for (const auto& [key, list] : table_->allowed) {
    for (const SharedGrant& grant : list) {
      if (const auto* remote = std::get_if<RemoteContext>(&grant->context)) {
        compiled.insert(remote->origin.pattern.get());
      }
    }
  }
  EXPECT_EQ(compiled.size(), 123u);
  EXPECT_FALSE(compiled.contains(nullptr));
}

TEST_F(GrantTableTest, FindsTheGrantsThatApplyToTheCaller) {
  struct Case {
    std::string_view command;
    std::string_view window;
    std::optional<std::string_view> remote_url;  // absent: a local caller
    std::size_t found;                           // 0: nothing
  };
  // Only grants of the caller's own kind are found. An upper-case host, the explicit default port
  // and user info still match the origin. Another scheme, port, subdomain or host does not.
  // Command names and window labels must match exactly, with no case folding, trimming or prefix
  // match.
  const Case cases[] = {
      {"plugin:window|close", "main", std::nullopt, 1},
      {"plugin:window|is_maximized", "main", std::nullopt, 2},
      {"plugin:window|is_maximized", "main", "https://app.kavrin.example/books?x=1#top", 2},
      {"plugin:updater|check", "main", "https://APP.kavrin.example:443/", 1},
      {"plugin:updater|check", "main", "https://user:pw@app.kavrin.example/", 1},
      {"plugin:process|exit", "main", std::nullopt, 0},
      {"plugin:window|set_title", "main", std::nullopt, 0},
      {"plugin:window|maximize", "main", std::nullopt, 0},
      {"plugin:window|Close", "main", std::nullopt, 0},
      {"plugin:window|close ", "main", std::nullopt, 0},
      {"", "main", std::nullopt, 0},
      {"plugin:window", "main", std::nullopt, 0},
      {"plugin:window|close", "Main", std::nullopt, 0},
      {"plugin:window|close", "other", std::nullopt, 0},
      {"plugin:window|close", "", std::nullopt, 0},
      {"plugin:window|close", "main", "http://app.kavrin.example/", 0},
      {"plugin:window|close", "main", "https://app.kavrin.example:8443/", 0},
      {"plugin:window|close", "main", "https://sub.app.kavrin.example/", 0},
      {"plugin:window|close", "main", "https://other.example/", 0},
  };
  for (const Case& c : cases) {
    // A local row never reads page; the default Url only fills the variable.
    const Url page = c.remote_url ? url(*c.remote_url) : Url{};
    const Caller caller = c.remote_url ? Caller::remote(page) : Caller::local();
    // The grants carry no web-view patterns: the web view's label never decides.
    const std::optional<FoundGrants> found =
        find_grants(*table_, c.command, c.window, "main", caller);
    const std::string what = std::string(c.command) + " in " + std::string(c.window) + " from " +
                             std::string(c.remote_url.value_or("local"));
    if (c.found == 0) {
      EXPECT_FALSE(found) << what;
      continue;
    }
    ASSERT_TRUE(found) << what;
    ASSERT_EQ(found->size(), c.found) << what;
    for (std::size_t i = 0; i < found->size(); ++i) {
      // Every found grant must be of the caller's kind: local grants for a local caller, remote
      // grants for a remote one.
      EXPECT_EQ(std::holds_alternative<LocalContext>((*found)[i].context), !c.remote_url) << what;
    }
  }
}

TEST_F(GrantTableTest, CopiesShareTheTablesGrantsInTableOrder) {
  const auto& list = table_->allowed.at("plugin:window|is_maximized");
  // FoundGrants shares the table's grant objects. While found exists, list[0] has one more owner,
  // and the count drops back once found leaves scope. For a local caller the results are the local
  // entries at indices 0 and 2, in table order.
  const long before = list[0].use_count();
  {
    const std::optional<FoundGrants> found =
        find_grants(*table_, "plugin:window|is_maximized", "main", "main", Caller::local());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->share(0), list[0]);
    EXPECT_EQ(found->share(1), list[2]);
    EXPECT_EQ(list[0].use_count(), before + 1);
  }
  EXPECT_EQ(list[0].use_count(), before);
}

// The compile result is dereferenced directly, so callers pass only patterns that compile.
Result<WindowPattern> pattern(std::string_view text) { return compile_window_pattern(text); }

SharedGrant grant(CallerContext context, std::vector<std::string_view> windows,
                  std::vector<std::string_view> webviews) {
  // The grant is held through a shared pointer, so the same object can appear in one list several
  // times.
  auto made = std::make_shared<Grant>();
  for (std::string_view w : windows) made->window_patterns.push_back(*pattern(w));
  for (std::string_view w : webviews) made->webview_patterns.push_back(*pattern(w));
  made->context = std::move(context);
  return made;
}

TEST(GrantLookup, WebviewPatternsAreTriedBeforeWindowPatternsAndAllMatchesAreKept) {
  GrantTable table;
  const SharedGrant by_view = grant(LocalContext{}, {"main"}, {"view-*"});
  const SharedGrant by_window = grant(LocalContext{}, {"ma?n"}, {});
  const SharedGrant neither = grant(LocalContext{}, {"other"}, {"other"});
  // insert_grant returns no earlier list for a new key. The list holds by_view twice, with neither
  // and by_window between the two copies.
  EXPECT_FALSE(insert_grant(table, "plugin:x|y", {by_view, neither, by_window, by_view}));

  const std::optional<FoundGrants> found =
      find_grants(table, "plugin:x|y", "main", "view-1", Caller::local());
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 3u);  // spills past the inline two
  EXPECT_EQ(found->share(0), by_view);
  EXPECT_EQ(found->share(1), by_window);
  EXPECT_EQ(found->share(2), by_view);

  const std::optional<FoundGrants> by_label_only =
      find_grants(table, "plugin:x|y", "elsewhere", "view-2", Caller::local());
  ASSERT_TRUE(by_label_only);
  EXPECT_EQ(by_label_only->size(), 2u);
  EXPECT_FALSE(find_grants(table, "plugin:x|y", "elsewhere", "elsewhere", Caller::local()));
}

TEST(GrantLookup, InsertReplacesAndHandsBackTheEarlierList) {
  GrantTable table;
  const SharedGrant first = grant(LocalContext{}, {"main"}, {});
  const SharedGrant second = grant(LocalContext{}, {"other"}, {});
  EXPECT_FALSE(insert_grant(table, "core:app", {first}));
  EXPECT_FALSE(insert_grant(table, "core", {first}));
  // Inserting over an existing key replaces the list and hands back the earlier one. The map's
  // order puts "core" before "core:app".
  const std::optional<GrantList> earlier = insert_grant(table, "core:app", {second});
  ASSERT_TRUE(earlier);
  EXPECT_EQ(*earlier, GrantList{first});
  EXPECT_EQ(table.allowed.at("core:app"), GrantList{second});
  EXPECT_EQ(table.allowed.begin()->first, "core");
}

TEST(GrantLookup, DeniedEntryRefusesOnItsContextFirst) {
  const PermissionTables tables = build_permission_tables();
  const std::string_view granted[] = {"core:window:allow-close", "core:window:deny-close",
                                      "core:window:allow-minimize"};
  // Here the table is built from the listed permission identifiers. Allowing and denying close
  // together leaves close in allowed but records one denial, and find_grants then refuses it.
  // minimize, which is never denied, is still found.
  Result<GrantTable> built = build_grant_table(tables, granted, origin_text);
  ASSERT_TRUE(built.ok()) << built.error();
  GrantTable& table = *built;
  ASSERT_EQ(table.denied.size(), 1u);
  EXPECT_TRUE(table.allowed.contains("plugin:window|close"));
  EXPECT_FALSE(find_grants(table, "plugin:window|close", "main", "main", Caller::local()));
  EXPECT_TRUE(find_grants(table, "plugin:window|minimize", "main", "main", Caller::local()));

  // A denial that names only remote pages leaves local callers alone, and
  // refuses whatever window the remote page is in.
  table.denied.at("plugin:window|close").erase(table.denied.at("plugin:window|close").begin());
  EXPECT_TRUE(find_grants(table, "plugin:window|close", "main", "main", Caller::local()));
  const Url page = *parse_url("https://app.kavrin.example/");
  EXPECT_FALSE(find_grants(table, "plugin:window|close", "main", "main", Caller::remote(page)));
  EXPECT_TRUE(find_grants(table, "plugin:window|minimize", "main", "main", Caller::remote(page)));
}

TEST(GrantLookup, BuildFailsOnAnUnknownPermissionOrABadOriginPattern) {
  const PermissionTables tables = build_permission_tables();
  const std::string_view unknown[] = {"core:window:allow-fly"};
  // An identifier the tables do not define, or an origin pattern without a scheme, makes the whole
  // build fail.
  EXPECT_FALSE(build_grant_table(tables, unknown, origin_text).ok());
  EXPECT_FALSE(build_grant_table(tables, "/no/scheme/*").ok());
}

}  // namespace
}  // namespace kavrin
