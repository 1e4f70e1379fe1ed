// The cost of the access look-up that every bridge call makes, against a bare
// ordered-map search of the same key.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "context/grant_table.hpp"

namespace kavrin {
namespace {

constexpr std::string_view origin_text = "https://app.kavrin.example/*";
// A page under origin_text's host whose path, query and fragment the origin match has to deal
// with.
constexpr std::string_view page_text = "https://app.kavrin.example/books/2024?tab=sales#top";
constexpr std::string_view granted_command = "plugin:window|start_dragging";

// Built on first use and kept for the process; the build result is dereferenced without a check.
const GrantTable& table() {
  static const PermissionTables tables = build_permission_tables();
  // Remote grants in this table are scoped to origin_text, which the page below falls under.
  static const GrantTable built = *build_grant_table(tables, origin_text);
  return built;
}

const Url& page() {
  static const Url url = *parse_url(page_text);
  return url;
}

void find_grants_local_hit(benchmark::State& state) {
  const GrantTable& grants = table();
  for (auto _ : state) {
    auto found = find_grants(grants, granted_command, "main", "main", Caller::local());
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(find_grants_local_hit);

void find_grants_remote_hit(benchmark::State& state) {
  const GrantTable& grants = table();
  // The caller is built outside the loop, so only the look-up is timed.
  const Caller caller = Caller::remote(page());
  for (auto _ : state) {
    auto found = find_grants(grants, granted_command, "main", "main", caller);
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(find_grants_remote_hit);

void find_grants_miss(benchmark::State& state) {
  const GrantTable& grants = table();
  for (auto _ : state) {
    // The same look-up as the hit case but with a command other than granted_command, timed as the
    // miss.
    auto found = find_grants(grants, "plugin:window|set_title", "main", "main", Caller::local());
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(find_grants_miss);

// The floor: the same 122 keys in a plain map, found by the same key.
void bare_map_find(benchmark::State& state) {
  // std::less<> makes the comparator transparent, so find() with the string_view key needs no
  // temporary std::string, as in the look-up it is compared against.
  std::map<std::string, std::vector<int>, std::less<>> keys;
  // Copies each key of the table's allowed map, with a vector of the same length as its list, so
  // the map has the same shape.
  for (const auto& [key, list] : table().allowed) keys.emplace(key, std::vector<int>(list.size()));
  for (auto _ : state) {
    auto found = keys.find(granted_command);
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(bare_map_find);

void label_matches_main(benchmark::State& state) {
  const WindowPattern pattern = *compile_window_pattern("main");
  for (auto _ : state) benchmark::DoNotOptimize(label_matches(pattern, "main"));
}
BENCHMARK(label_matches_main);

void url_matches_service_page(benchmark::State& state) {
  const OriginPattern pattern = *compile_origin_pattern(origin_text);
  // page() is parsed once, outside the loop, so only the match is timed.
  for (auto _ : state) benchmark::DoNotOptimize(url_matches(pattern, page()));
}
BENCHMARK(url_matches_service_page);

}  // namespace
}  // namespace kavrin
