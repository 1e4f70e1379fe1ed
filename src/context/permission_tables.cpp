// The fourteen permission tables, as data: each family's command words and its
// default group in the plug-in's own order. Every command word c gives the two
// permissions "allow-k" and "deny-k", k being c with "_" written as "-".
#include <span>

#include "context/permission_table.hpp"

namespace kavrin {
namespace {

using Words = std::span<const std::string_view>;

// Raw data for one table. make_table turns it into a PermissionTable with two permissions per
// command word and a default group copied entry by entry.
struct TableSource {
  // Key under which build_permission_tables stores the table. plugin_of_table later strips any
  // "core:" from it to name the plug-in inside command identifiers.
  std::string_view key;
  // Command words in snake_case, exactly as they will appear after the "|" of a command
  // identifier. An empty span, as for "core", gives a table with no permissions at all.
  Words commands;
  // Copied verbatim into the default group and not checked against the generated names. A misspelt
  // entry only surfaces when resolution reaches it and fails with "not found".
  Words default_group;
};

// Three words give six permissions: allow-disable, deny-disable, allow-enable, deny-enable,
// allow-is-enabled and deny-is-enabled.
constexpr std::string_view autostart_commands[] = {"disable", "enable", "is_enabled"};
// Covers every autostart command, but in its own order rather than the word list's. Resolution
// follows this order, so "autostart:default" yields allowed commands for enable, disable and then
// is_enabled.
constexpr std::string_view autostart_default[] = {"allow-enable", "allow-disable",
                                                  "allow-is-enabled"};

// Every entry contains colons, so the resolver treats it as a full identifier and jumps to that
// table's default group. "core:default" thus gathers the defaults of the nine core families in
// this order, path first and tray last, while the "core" table itself contributes no permissions.
constexpr std::string_view core_default[] = {
    "core:path:default",      "core:event:default", "core:window:default",
    "core:webview:default",   "core:app:default",   "core:image:default",
    "core:resources:default", "core:menu:default",  "core:tray:default"};

// Fifteen words, so thirty permissions in the app table.
constexpr std::string_view app_commands[] = {"app_hide",
                                             "app_show",
                                             "bundle_type",
                                             "default_window_icon",
                                             "fetch_data_store_identifiers",
                                             "identifier",
                                             "name",
                                             "register_listener",
                                             "remove_data_store",
                                             "remove_listener",
                                             "set_app_theme",
                                             "set_dock_visibility",
                                             "shell_version",
                                             "supports_multiple_windows",
                                             "version"};
// Eight of the fifteen app commands. app_hide, app_show, default_window_icon,
// fetch_data_store_identifiers, remove_data_store, set_app_theme and set_dock_visibility can only
// be granted by naming their allow- permission directly.
constexpr std::string_view app_default[] = {
    "allow-version",         "allow-name",
    "allow-shell-version",   "allow-identifier",
    "allow-bundle-type",     "allow-register-listener",
    "allow-remove-listener", "allow-supports-multiple-windows"};

// Four words; the default below grants all four, listen and unlisten first.
constexpr std::string_view event_commands[] = {"emit", "emit_to", "listen", "unlisten"};
constexpr std::string_view event_default[] = {"allow-listen", "allow-unlisten", "allow-emit",
                                              "allow-emit-to"};

// Five words. The image table's "allow-new" does not clash with "allow-new" in menu or tray,
// because each table keeps its own permission map.
constexpr std::string_view image_commands[] = {"from_bytes", "from_path", "new", "rgba", "size"};
constexpr std::string_view image_default[] = {"allow-new", "allow-from-bytes", "allow-from-path",
                                              "allow-rgba", "allow-size"};

// Twenty-two words. is_enabled and set_icon also occur in other families; each yields a separate
// permission inside its own table and a command identifier with its own plug-in name.
constexpr std::string_view menu_commands[] = {"append",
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
                                              "text"};
// Holds an allow- entry for each of the twenty-two menu words, so the menu default grants every
// menu command and, like every default here, denies none.
constexpr std::string_view menu_default[] = {"allow-new",
                                             "allow-append",
                                             "allow-prepend",
                                             "allow-insert",
                                             "allow-remove",
                                             "allow-remove-at",
                                             "allow-items",
                                             "allow-get",
                                             "allow-popup",
                                             "allow-create-default",
                                             "allow-set-as-app-menu",
                                             "allow-set-as-window-menu",
                                             "allow-text",
                                             "allow-set-text",
                                             "allow-is-enabled",
                                             "allow-set-enabled",
                                             "allow-set-accelerator",
                                             "allow-set-as-windows-menu-for-nsapp",
                                             "allow-set-as-help-menu-for-nsapp",
                                             "allow-is-checked",
                                             "allow-set-checked",
                                             "allow-set-icon"};

// Two-part words are kebabed, for instance resolve_directory into allow-resolve-directory and
// deny-resolve-directory.
constexpr std::string_view path_commands[] = {
    "basename", "dirname",   "extname", "is_absolute",
    "join",     "normalize", "resolve", "resolve_directory"};
// All eight path commands, starting with resolve_directory.
constexpr std::string_view path_default[] = {
    "allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join",
    "allow-dirname",           "allow-extname", "allow-basename",  "allow-is-absolute"};

// A single word, so the table holds just allow-close and deny-close. Its default grants
// "plugin:resources|close".
constexpr std::string_view resources_commands[] = {"close"};
constexpr std::string_view resources_default[] = {"allow-close"};

// Twelve words. set_icon_with_as_template becomes set-icon-with-as-template, the exact name the
// default below must use.
constexpr std::string_view tray_commands[] = {"get_by_id",
                                              "new",
                                              "remove_by_id",
                                              "set_icon",
                                              "set_icon_as_template",
                                              "set_icon_with_as_template",
                                              "set_menu",
                                              "set_show_menu_on_left_click",
                                              "set_temp_dir_path",
                                              "set_title",
                                              "set_tooltip",
                                              "set_visible"};
// All twelve tray commands, starting with new.
constexpr std::string_view tray_default[] = {"allow-new",
                                             "allow-get-by-id",
                                             "allow-remove-by-id",
                                             "allow-set-icon",
                                             "allow-set-menu",
                                             "allow-set-tooltip",
                                             "allow-set-title",
                                             "allow-set-visible",
                                             "allow-set-temp-dir-path",
                                             "allow-set-icon-as-template",
                                             "allow-set-icon-with-as-template",
                                             "allow-set-show-menu-on-left-click"};

// Eighteen words. The default below grants only four, so creating, closing, hiding, reparenting,
// printing or resizing webviews needs the specific allow- permissions.
constexpr std::string_view webview_commands[] = {"clear_all_browsing_data",
                                                 "create_webview",
                                                 "create_webview_window",
                                                 "get_all_webviews",
                                                 "internal_toggle_devtools",
                                                 "print",
                                                 "reparent",
                                                 "set_webview_auto_resize",
                                                 "set_webview_background_color",
                                                 "set_webview_focus",
                                                 "set_webview_position",
                                                 "set_webview_size",
                                                 "set_webview_zoom",
                                                 "webview_close",
                                                 "webview_hide",
                                                 "webview_position",
                                                 "webview_show",
                                                 "webview_size"};
// Only get_all_webviews, webview_position, webview_size and internal_toggle_devtools.
constexpr std::string_view webview_default[] = {"allow-get-all-webviews", "allow-webview-position",
                                                "allow-webview-size",
                                                "allow-internal-toggle-devtools"};

// close is listed here but not in the default. "core:window:allow-close" must therefore be granted
// by name, and it resolves to "plugin:window|close".
constexpr std::string_view window_commands[] = {"activity_name",
                                                "available_monitors",
                                                "center",
                                                "close",
                                                "create",
                                                "current_monitor",
                                                "cursor_position",
                                                "destroy",
                                                "get_all_windows",
                                                "hide",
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
                                                "maximize",
                                                "minimize",
                                                "monitor_from_point",
                                                "outer_position",
                                                "outer_size",
                                                "primary_monitor",
                                                "request_user_attention",
                                                "scale_factor",
                                                "scene_identifier",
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
                                                "set_focus",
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
                                                "start_dragging",
                                                "start_resize_dragging",
                                                "theme",
                                                "title",
                                                "toggle_maximize",
                                                "unmaximize",
                                                "unminimize"};
// Queries that change nothing, and internal_toggle_maximize.
constexpr std::string_view window_default[] = {
    "allow-get-all-windows",    "allow-scale-factor",
    "allow-inner-position",     "allow-outer-position",
    "allow-inner-size",         "allow-outer-size",
    "allow-is-fullscreen",      "allow-is-minimized",
    "allow-is-maximized",       "allow-is-focused",
    "allow-is-decorated",       "allow-is-resizable",
    "allow-is-maximizable",     "allow-is-minimizable",
    "allow-is-closable",        "allow-is-visible",
    "allow-is-enabled",         "allow-title",
    "allow-current-monitor",    "allow-primary-monitor",
    "allow-monitor-from-point", "allow-available-monitors",
    "allow-cursor-position",    "allow-theme",
    "allow-is-always-on-top",   "allow-activity-name",
    "allow-scene-identifier",   "allow-internal-toggle-maximize"};

// Sixteen words.
constexpr std::string_view notification_commands[] = {"batch",
                                                      "cancel",
                                                      "check_permissions",
                                                      "create_channel",
                                                      "delete_channel",
                                                      "get_active",
                                                      "get_pending",
                                                      "is_permission_granted",
                                                      "list_channels",
                                                      "notify",
                                                      "permission_state",
                                                      "register_action_types",
                                                      "register_listener",
                                                      "remove_active",
                                                      "request_permission",
                                                      "show"};
// Grants all sixteen notification commands, starting with is_permission_granted and
// request_permission.
constexpr std::string_view notification_default[] = {"allow-is-permission-granted",
                                                     "allow-request-permission",
                                                     "allow-notify",
                                                     "allow-register-action-types",
                                                     "allow-register-listener",
                                                     "allow-cancel",
                                                     "allow-get-pending",
                                                     "allow-remove-active",
                                                     "allow-get-active",
                                                     "allow-check-permissions",
                                                     "allow-show",
                                                     "allow-batch",
                                                     "allow-list-channels",
                                                     "allow-delete-channel",
                                                     "allow-create-channel",
                                                     "allow-permission-state"};

// Two words; the default below allows both exit and restart.
constexpr std::string_view process_commands[] = {"exit", "restart"};
constexpr std::string_view process_default[] = {"allow-exit", "allow-restart"};

// download_and_install becomes allow-download-and-install and deny-download-and-install.
constexpr std::string_view updater_commands[] = {"check", "download", "download_and_install",
                                                 "install"};
// All four updater commands, with download-and-install last even though it precedes install in the
// word list.
constexpr std::string_view updater_default[] = {"allow-check", "allow-download", "allow-install",
                                                "allow-download-and-install"};

// In key order, the order in which the context builder inserts them.
constexpr TableSource sources[] = {
    {"autostart", autostart_commands, autostart_default},
    {"core", {}, core_default},
    {"core:app", app_commands, app_default},
    {"core:event", event_commands, event_default},
    {"core:image", image_commands, image_default},
    {"core:menu", menu_commands, menu_default},
    {"core:path", path_commands, path_default},
    {"core:resources", resources_commands, resources_default},
    {"core:tray", tray_commands, tray_default},
    {"core:webview", webview_commands, webview_default},
    {"core:window", window_commands, window_default},
    {"notification", notification_commands, notification_default},
    {"process", process_commands, process_default},
    {"updater", updater_commands, updater_default},
};

// Only underscores change, so "set_as_app_menu" becomes "set-as-app-menu". Every other character,
// including letter case, is kept.
std::string kebab(std::string_view command) {
  std::string name(command);
  for (char& c : name) {
    if (c == '_') c = '-';
  }
  return name;
}

// Fills only the identifier and one command list; description, scopes, platforms and version stay
// unset. The command keeps its snake_case form so that command identifiers match the word lists,
// not the kebab-case names.
Permission make_permission(std::string identifier, std::string_view command, bool allow) {
  Permission permission;
  permission.identifier = std::move(identifier);
  (allow ? permission.commands_allowed : permission.commands_denied).emplace_back(command);
  return permission;
}

// Every table, "core" included, gets a default group, so "<key>:default" never fails for lack of a
// group.
PermissionTable make_table(const TableSource& source) {
  PermissionTable table;
  // named_groups stays empty for these tables, so "default" is the only group name that resolves
  // in them.
  table.default_group = PermissionGroup{"default", "", {}};
  // Entries keep the source's order, which becomes the order of the resolved command lists.
  for (std::string_view entry : source.default_group) {
    table.default_group->permissions.emplace_back(entry);
  }
  for (std::string_view command : source.commands) {
    // Allow first, then deny, for each word. For example, "is_enabled" yields allow-is-enabled
    // with commands_allowed {"is_enabled"} and deny-is-enabled with commands_denied
    // {"is_enabled"}.
    for (const bool allow : {true, false}) {
      // The prefix is chosen by the same flag that make_permission uses to pick the command list,
      // so a name and its list always agree.
      std::string name = (allow ? "allow-" : "deny-") + kebab(command);
      Permission permission = make_permission(name, command, allow);
      // insert_or_assign means that, if two words kebab to the same name, the later word's
      // permission replaces the earlier one.
      table.permissions.insert_or_assign(std::move(name), std::move(permission));
    }
  }
  return table;
}

}  // namespace

// The map orders keys by bytes, so the result does not depend on the order of sources. A key
// listed twice in sources would keep only its last table.
PermissionTables build_permission_tables() {
  PermissionTables tables;
  for (const TableSource& source : sources) {
    // Builds fresh tables on each call; nothing is cached between calls, so callers may modify the
    // returned map freely.
    tables.insert_or_assign(std::string(source.key), make_table(source));
  }
  return tables;
}

}  // namespace kavrin
