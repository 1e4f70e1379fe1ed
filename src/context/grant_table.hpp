// The resolved access table of the script bridge: for each command identifier
// the grants under which a call of it is allowed. Built once from the granted
// permission identifiers; a bridge call only looks it up.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/origin_pattern.hpp"
#include "base/result.hpp"
#include "base/url.hpp"
#include "base/window_pattern.hpp"
#include "context/permission_table.hpp"

namespace kavrin {

// Who a grant admits: calls the bridge judged local, or remote pages whose URL
// the pattern matches.
struct LocalContext {};
struct RemoteContext {
  OriginPattern origin;
};
using CallerContext = std::variant<LocalContext, RemoteContext>;

// Who is calling: local, or remote with the calling page's URL. A view: the URL
// must outlive the value.
class Caller {
 public:
  static Caller local() { return Caller(nullptr); }
  static Caller remote(const Url& url) { return Caller(&url); }
  bool is_local() const { return url_ == nullptr; }
  const Url* url() const { return url_; }

 private:
  explicit Caller(const Url* url) : url_(url) {}
  const Url* url_;
};

bool context_matches(const CallerContext& context, const Caller& caller);

struct Grant {
  std::optional<std::uint64_t> scope_key;
  std::vector<WindowPattern> window_patterns;   // against the window's label
  std::vector<WindowPattern> webview_patterns;  // against the web view's label
  CallerContext context;
};

// Grants are immutable once built, so the table and every look-up result share
// them: a "copy" handed to a call is a reference-counted handle.
using SharedGrant = std::shared_ptr<const Grant>;
using GrantList = std::vector<SharedGrant>;

// What a look-up hands back: the grants that apply, in table order. The one or
// two of the usual case stay inline, so a look-up need not allocate.
class FoundGrants {
 public:
  void push_back(SharedGrant grant);
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const Grant& operator[](std::size_t i) const { return *share(i); }
  const SharedGrant& share(std::size_t i) const {
    return i < inline_capacity ? inline_[i] : more_[i - inline_capacity];
  }

 private:
  static constexpr std::size_t inline_capacity = 2;
  std::array<SharedGrant, inline_capacity> inline_;
  std::vector<SharedGrant> more_;
  std::size_t size_ = 0;
};

// Scope data of commands; both stores are empty in this program.
struct ResolvedScope {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

struct GrantTable {
  using GrantMap = std::map<std::string, GrantList, std::less<>>;  // byte order

  GrantMap allowed;
  GrantMap denied;
  std::map<std::uint64_t, ResolvedScope> command_scopes;
  std::map<std::string, ResolvedScope, std::less<>> global_scopes;
  // Whether bridge commands without the "plugin:" prefix need a grant.
  bool app_commands_access_controlled = false;
};

// Puts `grants` under `command` in the allowed map; hands back the list it
// replaces, if the key was there.
std::optional<GrantList> insert_grant(GrantTable& table, std::string command, GrantList grants);

// The grants that let `caller` call `command` from the web view labelled
// `webview_label` in the window labelled `window_label`; nothing when a denied
// entry matches the caller or no grant applies.
std::optional<FoundGrants> find_grants(const GrantTable& table, std::string_view command,
                                       std::string_view window_label,
                                       std::string_view webview_label, const Caller& caller);

// The permission identifiers granted to the window labelled "main".
std::span<const std::string_view> granted_permissions();

// Resolves `granted` against `tables` and gives each command a Local and a
// Remote grant for the window "main", once for every reference that reaches
// it. `origin_pattern_text` is the service's HTTPS origin followed by "/*".
Result<GrantTable> build_grant_table(const PermissionTables& tables,
                                     std::span<const std::string_view> granted,
                                     std::string_view origin_pattern_text);

// The same, for the granted permissions of this program.
Result<GrantTable> build_grant_table(const PermissionTables& tables,
                                     std::string_view origin_pattern_text);

}  // namespace kavrin
