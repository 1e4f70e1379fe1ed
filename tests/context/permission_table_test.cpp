/*
 * Checks the permission tables that build_permission_tables produces and the resolve_permission
 * lookup over them. Every test reads one shared build through tables(). The tests walk the ordered
 * tables to pin their keys, sizes and naming rule, then resolve identifiers and compare the
 * allowed and denied command lists or the exact error text. A hand-built pair of tables checks
 * that groups listing each other end in an error.
 */
#include "context/permission_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kavrin {
namespace {

using Strings = std::vector<std::string>;

// A function-local static, so the tables are built once on the first call and every test reads the
// same instance.
const PermissionTables& tables() {
  static const PermissionTables built = build_permission_tables();
  return built;
}

// Turns bare command words into full identifiers with command_identifier, keeping the given order,
// since expected and resolved vectors are compared element by element.
Strings commands(std::string_view plugin, std::initializer_list<std::string_view> words) {
  Strings out;
  for (std::string_view word : words) out.push_back(command_identifier(plugin, word));
  return out;
}

TEST(PermissionTables, FourteenTablesInByteOrderWith376Permissions) {
  struct Size {
    std::string_view key;
    std::size_t permissions;
    std::size_t default_entries;
  };
  // Rows are in byte order of the keys, and the loop walks tables() in its own order, so any other
  // order fails at the first mismatch. The counts add up as 6 + 0 + 30 + 8 + 10 + 44 + 16 + 2 + 24
  // + 36 + 156 + 32 + 4 + 8 = 376; "core" holds no permission of its own but lists 9 default
  // entries naming other tables.
  const Size sizes[] = {
      {"autostart", 6, 3},     {"core", 0, 9},           {"core:app", 30, 8},
      {"core:event", 8, 4},    {"core:image", 10, 5},    {"core:menu", 44, 22},
      {"core:path", 16, 8},    {"core:resources", 2, 1}, {"core:tray", 24, 12},
      {"core:webview", 36, 4}, {"core:window", 156, 28}, {"notification", 32, 16},
      {"process", 4, 2},       {"updater", 8, 4},
  };
  // Asserted, because the walk below advances one table per row and would run past the end of a
  // shorter map.
  ASSERT_EQ(tables().size(), std::size(sizes));
  std::size_t total = 0;
  auto table = tables().begin();
  for (const Size& size : sizes) {
    EXPECT_EQ(table->first, size.key);
    EXPECT_EQ(table->second.permissions.size(), size.permissions) << size.key;
    ASSERT_TRUE(table->second.default_group) << size.key;
    EXPECT_EQ(table->second.default_group->permissions.size(), size.default_entries) << size.key;
    total += table->second.permissions.size();
    ++table;
  }
  EXPECT_EQ(total, 376u);
}

// Every permission is allow-/deny- of one command; groups list only allow-
// permissions of their own table (or, in "core", full identifiers); nothing
// optional is carried.
TEST(PermissionTables, FollowTheNamingRuleWithoutException) {
  for (const auto& [key, table] : tables()) {
    EXPECT_TRUE(table.named_groups.empty()) << key;
    EXPECT_FALSE(table.global_scope_schema) << key;
    EXPECT_EQ(table.default_group->identifier, "default");
    EXPECT_EQ(table.default_group->description, "");
    for (const auto& [name, permission] : table.permissions) {
      EXPECT_EQ(permission.identifier, name);
      const bool allow = name.starts_with("allow-");
      ASSERT_TRUE(allow || name.starts_with("deny-")) << key << ":" << name;
      const Strings& named = allow ? permission.commands_allowed : permission.commands_denied;
      // Exactly one command per permission, on the side its prefix names, with the other side
      // empty.
      ASSERT_EQ(named.size(), 1u) << name;
      EXPECT_TRUE((allow ? permission.commands_denied : permission.commands_allowed).empty());
      std::string kebab = named[0];
      // Example: the command remove_at becomes remove-at, so its permissions must be named
      // allow-remove-at and deny-remove-at; substr skips the 6 or 5 prefix characters.
      for (char& c : kebab) c = c == '_' ? '-' : c;
      EXPECT_EQ(name.substr(allow ? 6 : 5), kebab);
      // Each permission has its opposite twin, so each table holds allow/deny pairs and its
      // permission count is even.
      EXPECT_TRUE(table.find_permission((allow ? "deny-" : "allow-") + kebab)) << name;
      EXPECT_FALSE(permission.description || permission.scope_allowed || permission.scope_denied ||
                   permission.platforms || permission.version);
    }
    // An entry without a colon is a name in this table and gets the table key prefixed, so allow-x
    // in core:window resolves as core:window:allow-x; entries with a colon, as in "core", resolve
    // as written.
    for (const std::string& entry : table.default_group->permissions) {
      EXPECT_FALSE(entry.starts_with("deny-")) << entry;
      EXPECT_TRUE(resolve_permission(
                      tables(), entry.find(':') == std::string::npos ? key + ":" + entry : entry)
                      .ok())
          << key << " lists " << entry;
    }
  }
  // Keys and names compare as bytes: "core" before "core:app", all allow-
  // before all deny-.
  EXPECT_EQ(std::next(tables().begin())->first, "core");
  // Byte order puts every allow- name before every deny- name because 'a' sorts before 'd'.
  const auto& app = tables().at("core:app").permissions;
  EXPECT_EQ(app.begin()->first, "allow-app-hide");
  EXPECT_EQ(std::prev(app.end())->first, "deny-version");
  EXPECT_TRUE(app.contains("allow-shell-version") && app.contains("deny-shell-version"));
}

TEST(PermissionTables, ResolveIdentifiersAtTheirLastColon) {
  struct Case {
    std::string_view identifier;
    Strings allowed;
    Strings denied;
  };
  // Identifiers split at the last colon, so core:window:allow-close looks up allow-close in
  // core:window, while notification:allow-register-listener uses the one-part key notification.
  // The name default yields the default group's commands in listing order, each qualified, e.g.
  // close in core:resources comes back as plugin:resources|close.
  const Case cases[] = {
      {"core:window:allow-close", {"plugin:window|close"}, {}},
      {"core:menu:deny-remove-at", {}, {"plugin:menu|remove_at"}},
      {"core:tray:allow-set-temp-dir-path", {"plugin:tray|set_temp_dir_path"}, {}},
      {"core:image:allow-new", {"plugin:image|new"}, {}},
      {"core:menu:allow-new", {"plugin:menu|new"}, {}},
      {"core:tray:allow-set-icon", {"plugin:tray|set_icon"}, {}},
      {"core:app:allow-register-listener", {"plugin:app|register_listener"}, {}},
      {"notification:allow-register-listener", {"plugin:notification|register_listener"}, {}},
      {"core:app:allow-set-app-theme", {"plugin:app|set_app_theme"}, {}},
      {"core:resources:default", {"plugin:resources|close"}, {}},
      {"autostart:default", commands("autostart", {"enable", "disable", "is_enabled"}), {}},
      {"process:default", commands("process", {"exit", "restart"}), {}},
      {"updater:default",
       commands("updater", {"check", "download", "install", "download_and_install"}),
       {}},
      {"core:app:default",
       commands("app", {"version", "name", "shell_version", "identifier", "bundle_type",
                        "register_listener", "remove_listener", "supports_multiple_windows"}),
       {}},
      {"core:path:default",
       commands("path", {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname",
                         "basename", "is_absolute"}),
       {}},
      {"core:event:default", commands("event", {"listen", "unlisten", "emit", "emit_to"}), {}},
      {"core:webview:default",
       commands("webview", {"get_all_webviews", "webview_position", "webview_size",
                            "internal_toggle_devtools"}),
       {}},
  };
  for (const Case& c : cases) {
    const Result<ResolvedCommands> resolved = resolve_permission(tables(), c.identifier);
    ASSERT_TRUE(resolved.ok()) << c.identifier << ": " << resolved.error();
    EXPECT_EQ(resolved->allowed, c.allowed) << c.identifier;
    EXPECT_EQ(resolved->denied, c.denied) << c.identifier;
  }
}

TEST(PermissionTables, CoreDefaultGoesThroughNineOtherTables) {
  const Result<ResolvedCommands> core = resolve_permission(tables(), "core:default");
  ASSERT_TRUE(core.ok()) << core.error();
  EXPECT_TRUE(core->denied.empty());
  // path 8, event 4, window 28, webview 4, app 8, image 5, resources 1, menu 22, tray 12
  ASSERT_EQ(core->allowed.size(), 92u);
  // The list follows the order in which core's default group names the tables, not key order: path
  // fills 0 to 7, event 8 to 11, window 12 to 39, webview 40 to 43, app 44 to 51, image 52 to 56,
  // resources 57, menu 58 to 79, tray 80 to 91.
  EXPECT_EQ(core->allowed.front(), "plugin:path|resolve_directory");
  EXPECT_EQ(core->allowed[12], "plugin:window|get_all_windows");
  EXPECT_EQ(core->allowed[39], "plugin:window|internal_toggle_maximize");
  EXPECT_EQ(core->allowed[58], "plugin:menu|new");
  EXPECT_EQ(core->allowed[59], "plugin:menu|append");
  EXPECT_EQ(core->allowed[80], "plugin:tray|new");
  EXPECT_EQ(core->allowed.back(), "plugin:tray|set_show_menu_on_left_click");
  for (std::string_view absent : {"plugin:app|set_app_theme", "plugin:window|create",
                                  "plugin:window|toggle_maximize", "plugin:window|show"}) {
    EXPECT_EQ(std::count(core->allowed.begin(), core->allowed.end(), absent), 0) << absent;
  }
}

TEST(PermissionTables, RefuseWhatTheyDoNotHold) {
  struct Case {
    std::string_view identifier;
    std::string_view error;
  };
  // The key before the last colon must exist as written: allow-close has no colon, window is not a
  // key though core:window is, and names match case-sensitively, so Allow-close and an empty name
  // are not found.
  const Case cases[] = {
      {"allow-close", "permission identifier allow-close names no table"},
      {"core:nope:allow-close",
       "permission identifier core:nope:allow-close names an unknown table"},
      {"core:window:allow-nothing", "permission core:window:allow-nothing not found"},
      {"core:resources:other", "permission core:resources:other not found"},
      {"core:window:", "permission core:window: not found"},
      {"core:window:Allow-close", "permission core:window:Allow-close not found"},
      {"window:allow-close", "permission identifier window:allow-close names an unknown table"},
  };
  for (const Case& c : cases) {
    const Result<ResolvedCommands> resolved = resolve_permission(tables(), c.identifier);
    ASSERT_FALSE(resolved.ok()) << c.identifier;
    EXPECT_EQ(resolved.error(), c.error);
  }
  // named_groups is empty in every table, so a group name such as grant finds nothing.
  EXPECT_FALSE(tables().at("core:window").find_group("grant"));
  // The table holds the bare command close; the plugin prefix appears only in resolved output.
  const Permission* close = tables().at("core:resources").find_permission("allow-close");
  ASSERT_TRUE(close);
  EXPECT_EQ(close->commands_allowed, Strings{"close"});
  EXPECT_TRUE(close->commands_denied.empty());
}

TEST(PermissionTables, GroupsThatListEachOtherFailInsteadOfLooping) {
  PermissionTables looping;
  // Each default group lists only the other's, so resolution would recurse forever unless the
  // cycle is noticed and reported.
  looping["a"].default_group = PermissionGroup{"default", "", {"b:default"}};
  looping["b"].default_group = PermissionGroup{"default", "", {"a:default"}};
  const Result<ResolvedCommands> resolved = resolve_permission(looping, "a:default");
  ASSERT_FALSE(resolved.ok());
  EXPECT_NE(resolved.error().find("list each other"), std::string::npos) << resolved.error();
}

}  // namespace
}  // namespace kavrin
