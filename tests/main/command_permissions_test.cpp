// The command tables of every family and plug-in against the context's
// permission tables: each word a table answers has its allow- and deny-
// permission, and each permission the page holds names a word that a table
// answers, or one of the few that are granted and left unhandled on purpose.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "context/app_context.hpp"
#include "main/commands/core_commands.hpp"
#include "main/commands/image/image_commands.hpp"
#include "main/commands/menu/menu_commands.hpp"
#include "main/commands/path_commands.hpp"
#include "main/commands/window_commands.hpp"
#include "main/plugins/autostart/autostart_plugin.hpp"
#include "main/plugins/notification/notification_plugin.hpp"
#include "main/plugins/process/process_plugin.hpp"
#include "main/plugins/updater/updater_plugin.hpp"

namespace kavrin {
namespace {

using Words = std::vector<std::string_view>;

// Pairs one permission table with the words checked against it. answered comes from the family's
// command table. left_unhandled lists the words that are granted but have no handler on purpose.
struct Family {
  std::string_view table;  // its key among the permission tables
  Words answered;          // the words its command table answers
  Words left_unhandled;    // granted, answered "not found" by the bridge
};

// The list is built once, on the first call, and shared by both tests.
const std::vector<Family>& families() {
  static const std::vector<Family> list = {
      {"autostart", autostart_command_words(), {}},
      {"core:app", app_command_words(), {}},
      {"core:event", event_command_words(), {}},
      {"core:image", image_command_words(), {}},
      {"core:menu", menu_command_words(), {}},
      {"core:path", path_command_words(), {}},
      {"core:resources", resources_command_words(), {}},
      // No tray plug-in is registered: the bridge answers "plugin tray not found".
      {"core:tray",
       {},
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
        "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
        "set_title", "set_tooltip", "set_visible"}},
      {"core:webview", webview_command_words(), {"internal_toggle_devtools"}},
      {"core:window", window_command_words(), {"activity_name", "scene_identifier"}},
      {"notification",
       notification_command_words(),
       {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
        "get_pending", "list_channels", "permission_state", "register_action_types",
        "register_listener", "remove_active", "show"}},
      {"process", process_command_words(), {}},
      {"updater", updater::updater_command_words(), {}},
  };
  return list;
}

// Permission names use hyphens where command words use underscores. For example, "set_icon"
// becomes "set-icon", so its permissions are "allow-set-icon" and "deny-set-icon".
std::string kebab(std::string_view word) {
  std::string name(word);
  std::replace(name.begin(), name.end(), '_', '-');
  return name;
}

bool contains(const Words& words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// The context is built once from an empty asset table and reused, so both tests read the same
// grant and permission tables.
const AppContext& context() {
  static const AppContext built = build_app_context(AssetTable());
  return built;
}

// Asks whether the local page in window "main" and web view "main" holds any grant for the
// command. A null result and an empty one both count as not granted.
bool granted_to_the_page(std::string_view table, std::string_view word) {
  std::string command = command_identifier(plugin_of_table(table), word);
  auto grants = find_grants(context().grant_table, command, "main", "main", Caller::local());
  return grants && !grants->empty();
}

// Each answered word must have both kinds of permission. Each of those permissions must name that
// one word and no other.
TEST(CommandPermissions, EveryAnsweredWordHasItsAllowAndDenyPermission) {
  for (const Family& family : families()) {
    auto table = context().permission_tables.find(family.table);
    ASSERT_NE(table, context().permission_tables.end()) << family.table;
    for (std::string_view word : family.answered) {
      for (std::string_view kind : {"allow-", "deny-"}) {
        const Permission* permission =
            table->second.find_permission(std::string(kind) + kebab(word));
        ASSERT_NE(permission, nullptr) << family.table << ": " << kind << kebab(word);
        // For example, allow-set-title must list exactly {"set_title"} in commands_allowed, and
        // deny-set-title must list the same in commands_denied.
        const auto& commands =
            kind == "allow-" ? permission->commands_allowed : permission->commands_denied;
        EXPECT_EQ(commands, std::vector<std::string>{std::string(word)}) << family.table;
      }
    }
  }
}

TEST(CommandPermissions, EveryGrantedWordIsAnsweredOrLeftUnhandledOnPurpose) {
  // "core" is counted as covered from the start, because it has no family and would otherwise fail
  // the last loop.
  std::set<std::string_view> covered = {"core"};  // the core's table only groups the others
  for (const Family& family : families()) {
    covered.insert(family.table);
    const PermissionTable& table = context().permission_tables.find(family.table)->second;
    for (const auto& [name, permission] : table.permissions) {
      for (const std::string& word : permission.commands_allowed) {
        const bool answered = contains(family.answered, word);
        const bool unhandled = contains(family.left_unhandled, word);
        // A word cannot be both answered and left unhandled, or the bridge's "not found" answer
        // would contradict the command table.
        EXPECT_FALSE(answered && unhandled) << family.table << ": " << word;
        // Only words the page is actually granted must be answered. A permission that names an
        // ungranted word passes.
        if (granted_to_the_page(family.table, word)) {
          EXPECT_TRUE(answered || unhandled)
              << family.table << ": " << word << " is granted but nothing answers it";
        }
      }
    }
    // This is the reverse check: each word left unhandled must really be granted, so the list
    // cannot keep entries that no longer apply.
    for (std::string_view word : family.left_unhandled)
      EXPECT_TRUE(granted_to_the_page(family.table, word)) << family.table << ": " << word;
  }
  // Every permission table in the context needs a family here, so a new table cannot go unchecked.
  for (const auto& [key, table] : context().permission_tables)
    EXPECT_TRUE(covered.contains(key)) << key << " has no family here";
}

}  // namespace
}  // namespace kavrin
