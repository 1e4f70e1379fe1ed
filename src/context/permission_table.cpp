/*
 * Turns a permission identifier into the command identifiers it allows and denies.
 * resolve_permission creates a Resolver, which splits the identifier at its last colon, finds the
 * table, and then either copies one permission's commands or walks a group's entries recursively.
 * Every reached command collects in the Resolver's single ResolvedCommands. That result is moved
 * out only when the whole walk succeeded; the first failure discards the partial lists.
 */
#include "context/permission_table.hpp"

#include <utility>

namespace kavrin {
namespace {

// Default groups may point into other tables; a path longer than this means
// groups that list each other, which would otherwise never end.
constexpr std::size_t max_group_depth = 32;

class Resolver {
 public:
  explicit Resolver(const PermissionTables& tables) : tables_(tables) {}

  // Splitting at the last colon lets table keys contain colons. For example,
  // "core:window:allow-close" gives key "core:window" and name "allow-close". An identifier with
  // no colon fails here.
  Result<void> resolve(std::string_view identifier, std::size_t depth) {
    const std::size_t colon = identifier.rfind(':');
    if (colon == std::string_view::npos) {
      return fail("permission identifier " + std::string(identifier) + " names no table");
    }
    const std::string_view key = identifier.substr(0, colon);
    const std::string_view name = identifier.substr(colon + 1);
    const auto table = tables_.find(key);
    if (table == tables_.end()) {
      return fail("permission identifier " + std::string(identifier) + " names an unknown table");
    }
    return resolve_in(key, table->second, name, depth);
  }

  ResolvedCommands take() && { return std::move(result_); }

 private:
  Result<void> resolve_in(std::string_view key, const PermissionTable& table, std::string_view name,
                          std::size_t depth) {
    // The name "default" bypasses the permission map, so it always means the default group, even
    // if a permission of that name exists.
    const Permission* permission = name == "default" ? nullptr : table.find_permission(name);
    if (!permission) {
      const PermissionGroup* group = table.find_group(name);
      if (!group) {
        return fail("permission " + std::string(key) + ":" + std::string(name) + " not found");
      }
      // Depth grows only by passing through a group. A cycle, such as group a listing b and b
      // listing a, therefore fails after 32 levels instead of recursing forever.
      if (depth >= max_group_depth) {
        return fail("permission groups of " + std::string(key) + " list each other");
      }
      // Entries are resolved in list order and nothing is deduplicated, so a command reached
      // through two entries appears twice.
      for (const std::string& entry : group->permissions) {
        Result<void> step = entry.find(':') == std::string::npos
                                ? resolve_in(key, table, entry, depth + 1)
                                : resolve(entry, depth + 1);
        if (!step) return step;
      }
      return {};
    }
    const std::string_view plugin = plugin_of_table(key);
    for (const std::string& command : permission->commands_allowed) {
      result_.allowed.push_back(command_identifier(plugin, command));
    }
    for (const std::string& command : permission->commands_denied) {
      result_.denied.push_back(command_identifier(plugin, command));
    }
    return {};
  }

  const PermissionTables& tables_;
  ResolvedCommands result_;
};

}  // namespace

const Permission* PermissionTable::find_permission(std::string_view name) const {
  const auto found = permissions.find(name);
  return found == permissions.end() ? nullptr : &found->second;
}

const PermissionGroup* PermissionTable::find_group(std::string_view name) const {
  // A named group called "default" is never returned here; only the optional default_group answers
  // that name.
  if (name == "default") return default_group ? &*default_group : nullptr;
  const auto found = named_groups.find(name);
  return found == named_groups.end() ? nullptr : &found->second;
}

std::string_view plugin_of_table(std::string_view table_key) {
  constexpr std::string_view core_prefix = "core:";
  // Example: "core:window" gives "window". Both "core" and "autostart" come back unchanged,
  // because neither starts with the five characters "core:".
  if (table_key.substr(0, core_prefix.size()) == core_prefix) {
    table_key.remove_prefix(core_prefix.size());
  }
  return table_key;
}

std::string command_identifier(std::string_view plugin, std::string_view command) {
  std::string identifier;
  // The 8 covers the seven characters of "plugin:" plus the "|".
  identifier.reserve(8 + plugin.size() + command.size());
  identifier.append("plugin:").append(plugin).append("|").append(command);
  return identifier;
}

Result<ResolvedCommands> resolve_permission(const PermissionTables& tables,
                                            std::string_view identifier) {
  Resolver resolver(tables);
  if (Result<void> done = resolver.resolve(identifier, 0); !done)
    return std::move(done).take_error();
  return std::move(resolver).take();
}

}  // namespace kavrin
