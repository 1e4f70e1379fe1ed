// The permissions each plug-in offers, and how a permission identifier such as
// "core:window:allow-close" resolves into the commands it allows or denies.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace kavrin {

struct Permission {
  std::string identifier;  // equal to its key in the table
  std::optional<std::string> description;
  std::vector<std::string> commands_allowed;  // command words, "is_enabled"
  std::vector<std::string> commands_denied;
  std::optional<std::vector<nlohmann::json>> scope_allowed;
  std::optional<std::vector<nlohmann::json>> scope_denied;
  std::optional<std::vector<std::uint8_t>> platforms;
  std::optional<std::uint64_t> version;  // positive when present

  friend bool operator==(const Permission&, const Permission&) = default;
};

struct PermissionGroup {
  std::string identifier;
  std::string description;
  // In the plug-in's own order. An entry without a colon names a permission or
  // group of the same table; one with a colon is a full permission identifier.
  std::vector<std::string> permissions;

  friend bool operator==(const PermissionGroup&, const PermissionGroup&) = default;
};

struct PermissionTable {
  std::optional<PermissionGroup> default_group;
  std::map<std::string, Permission, std::less<>> permissions;  // byte order
  std::map<std::string, PermissionGroup, std::less<>> named_groups;
  std::optional<nlohmann::json> global_scope_schema;

  const Permission* find_permission(std::string_view name) const;
  // "default" or a named group.
  const PermissionGroup* find_group(std::string_view name) const;
};

// Keyed by the plug-in's name, "core:" and a core family's name, or "core";
// byte order, so "core" comes before "core:app".
using PermissionTables = std::map<std::string, PermissionTable, std::less<>>;

// Command identifiers ("plugin:window|close") that a permission identifier
// reaches, in the order of the groups' lists.
struct ResolvedCommands {
  std::vector<std::string> allowed;
  std::vector<std::string> denied;

  friend bool operator==(const ResolvedCommands&, const ResolvedCommands&) = default;
};

// Splits `identifier` at its last colon into table key and name; "default"
// goes through the table's default group. Fails on an unknown table,
// permission or group, and on groups that list each other in a cycle.
Result<ResolvedCommands> resolve_permission(const PermissionTables& tables,
                                            std::string_view identifier);

// The plug-in a table governs: its key without a leading "core:".
std::string_view plugin_of_table(std::string_view table_key);

// "plugin:" + plug-in + "|" + command word.
std::string command_identifier(std::string_view plugin, std::string_view command);

// The fourteen tables of this program, built from their command-word lists.
PermissionTables build_permission_tables();

}  // namespace kavrin
