/*
 * Builds the bridge's access table and answers look-ups against it. `build_grant_table` resolves
 * each granted permission identifier into allowed and denied command lists. `make_entries` turns
 * each list into per-command grant lists, pairing a Local grant with a Remote grant limited to the
 * service origin, each naming the window "main". `find_grants` checks the denied map first, then
 * collects the allowed grants whose caller context and labels match, returning them in a
 * `FoundGrants` that keeps up to two inline.
 */
#include "context/grant_table.hpp"

#include <utility>

namespace kavrin {
namespace {

constexpr std::string_view main_window_label = "main";

constexpr std::string_view granted[] = {
    "core:default",
    "core:window:allow-close",
    "core:window:allow-minimize",
    "core:window:allow-set-focus",
    "core:window:allow-start-dragging",
    "core:window:allow-toggle-maximize",
    "core:window:allow-unminimize",
    "core:window:allow-is-maximized",
    "notification:default",
    "updater:default",
    "process:allow-restart",
    "autostart:default",
};

// An empty list matches nothing, so a grant with no web-view patterns is admitted only through its
// window patterns.
bool any_matches(const std::vector<WindowPattern>& patterns, std::string_view label) {
  for (const WindowPattern& pattern : patterns) {
    if (label_matches(pattern, label)) return true;
  }
  return false;
}

// The "main" pattern is compiled anew for every grant, so each grant owns its own copy; a compile
// error is passed up unchanged.
Result<SharedGrant> make_grant(CallerContext context) {
  Result<WindowPattern> window = compile_window_pattern(main_window_label);
  if (!window) return std::move(window).take_error();
  auto grant = std::make_shared<Grant>();
  grant->window_patterns.push_back(std::move(*window));
  grant->context = std::move(context);
  return SharedGrant(std::move(grant));
}

// One Local and one Remote grant per reference that reached the command, each
// with patterns compiled for it alone.
using Entries = std::vector<std::pair<std::string, GrantList>>;

// Counting in a map merges duplicate commands and sorts them bytewise. For example, commands {"b",
// "a", "b"} give "a" with Local, Remote, then "b" with Local, Remote, Local, Remote. The keys view
// the strings in `commands`, which must stay alive for the loop; each entry copies its key.
Result<Entries> make_entries(const std::vector<std::string>& commands,
                             std::string_view origin_pattern_text) {
  std::map<std::string_view, std::size_t> references;  // byte order, like the table
  for (const std::string& command : commands) ++references[command];
  Entries entries;
  for (const auto& [command, count] : references) {
    GrantList grants;
    for (std::size_t i = 0; i < count; ++i) {
      Result<SharedGrant> local = make_grant(LocalContext{});
      if (!local) return std::move(local).take_error();
      Result<OriginPattern> origin = compile_origin_pattern(origin_pattern_text);
      if (!origin) return std::move(origin).take_error();
      Result<SharedGrant> remote = make_grant(RemoteContext{std::move(*origin)});
      if (!remote) return std::move(remote).take_error();
      grants.push_back(std::move(*local));
      grants.push_back(std::move(*remote));
    }
    entries.emplace_back(std::string(command), std::move(grants));
  }
  return entries;
}

}  // namespace

void FoundGrants::push_back(SharedGrant grant) {
  // The first two grants fill the inline array and later ones go to `more_`, so grant i >= 2 sits
  // at more_[i - 2], which is how `share` reads it.
  if (size_ < inline_capacity) {
    inline_[size_] = std::move(grant);
  } else {
    more_.push_back(std::move(grant));
  }
  ++size_;
}

bool context_matches(const CallerContext& context, const Caller& caller) {
  if (std::holds_alternative<LocalContext>(context)) return caller.is_local();
  // A local caller has a null URL, so the is_local test must come first; it keeps the dereference
  // of caller.url() off the null case.
  return !caller.is_local() && url_matches(std::get<RemoteContext>(context).origin, *caller.url());
}

std::optional<GrantList> insert_grant(GrantTable& table, std::string command, GrantList grants) {
  // On a fresh key this returns nothing; on an existing key the new list replaces the stored one
  // and the old list is returned, so lists are never merged.
  const auto [at, inserted] = table.allowed.try_emplace(std::move(command), std::move(grants));
  if (inserted) return std::nullopt;
  // try_emplace left `grants` untouched when the key was present.
  return std::exchange(at->second, std::move(grants));
}

std::optional<FoundGrants> find_grants(const GrantTable& table, std::string_view command,
                                       std::string_view window_label,
                                       std::string_view webview_label, const Caller& caller) {
  // A denied entry refuses on its context alone, whatever the labels.
  if (const auto denied = table.denied.find(command); denied != table.denied.end()) {
    // A remote call whose URL matches a denied Remote grant is refused even when allowed grants
    // match, while a local call skips that grant.
    for (const SharedGrant& grant : denied->second) {
      if (context_matches(grant->context, caller)) return std::nullopt;
    }
  }
  const auto entry = table.allowed.find(command);
  if (entry == table.allowed.end()) return std::nullopt;
  FoundGrants found;
  for (const SharedGrant& grant : entry->second) {
    if (!context_matches(grant->context, caller)) continue;
    if (any_matches(grant->webview_patterns, webview_label) ||
        any_matches(grant->window_patterns, window_label)) {
      found.push_back(grant);
    }
  }
  // No matching grant is reported as nothing, never as an empty FoundGrants.
  if (found.empty()) return std::nullopt;
  return found;
}

std::span<const std::string_view> granted_permissions() { return granted; }

Result<GrantTable> build_grant_table(const PermissionTables& tables,
                                     std::span<const std::string_view> granted_identifiers,
                                     std::string_view origin_pattern_text) {
  // All identifiers are resolved before any entry is built, so duplicates across identifiers are
  // merged. Any failure returns that error and no partial table.
  ResolvedCommands reached;
  for (std::string_view identifier : granted_identifiers) {
    Result<ResolvedCommands> resolved = resolve_permission(tables, identifier);
    if (!resolved) return std::move(resolved).take_error();
    for (std::string& command : resolved->allowed) reached.allowed.push_back(std::move(command));
    for (std::string& command : resolved->denied) reached.denied.push_back(std::move(command));
  }
  Result<Entries> allowed = make_entries(reached.allowed, origin_pattern_text);
  if (!allowed) return std::move(allowed).take_error();
  Result<Entries> denied = make_entries(reached.denied, origin_pattern_text);
  if (!denied) return std::move(denied).take_error();
  GrantTable table;
  // make_entries yields each command once, so insert_grant never replaces here and its result is
  // dropped.
  for (auto& [command, grants] : *allowed)
    insert_grant(table, std::move(command), std::move(grants));
  for (auto& [command, grants] : *denied)
    table.denied.insert_or_assign(std::move(command), std::move(grants));
  return table;
}

Result<GrantTable> build_grant_table(const PermissionTables& tables,
                                     std::string_view origin_pattern_text) {
  return build_grant_table(tables, granted, origin_pattern_text);
}

}  // namespace kavrin
