// The invoke-key comparison against a wrong key of the right length that
// differs at its first byte, and one that differs at its last: the medians
// should agree within noise. A plain == beside them shows what an early exit
// would look like at this length.
#include <benchmark/benchmark.h>

#include <string>

#include "main/app/bridge/invoke_key.hpp"

namespace kavrin {
namespace {

const std::string& key() {
  static const std::string made = make_invoke_key();
  return made;
}

std::string wrong_at(std::size_t at) {
  std::string wrong = key();
  wrong[at] = wrong[at] == '0' ? '1' : '0';
  return wrong;
}

template <bool (*compare)(std::string_view, std::string_view)>
void compare_wrong_key(benchmark::State& state) {
  const std::string wrong = wrong_at(static_cast<std::size_t>(state.range(0)));
  const std::string& right = key();
  for (auto _ : state) {
    std::string_view given = wrong;
    benchmark::DoNotOptimize(given);
    benchmark::DoNotOptimize(compare(given, right));
  }
}

bool plain_equal(std::string_view given, std::string_view expected) { return given == expected; }

// Arguments: the index of the differing byte (first, last).
BENCHMARK(compare_wrong_key<same_invoke_key>)
    ->Name("same_invoke_key/differs_at")
    ->Arg(0)
    ->Arg(19)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);
BENCHMARK(compare_wrong_key<plain_equal>)
    ->Name("plain_equal/differs_at")
    ->Arg(0)
    ->Arg(19)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace kavrin
