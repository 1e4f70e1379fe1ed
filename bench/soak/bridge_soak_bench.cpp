// The bridge soak: the real program (the end-to-end test build) on a virtual
// display serves 100,000 bridge calls from its page, in blocks of 10,000 of
// the soak mix of tests/support/bridge_soak.hpp (granted and refused commands
// over both transports, channel messages small and large, large answers
// fetched from the channel data store, wrong-key calls). After each block it
// prints the program's resident memory (its own process, not the web
// engine's), what is left in the page's callback store and the application's
// tables, and how the calls were answered; at the end, whether every call
// was answered once (the wrong-key ones never), the stores emptied after
// every block, and the resident memory after the last block stayed within
// 5 MiB of its value after the first. Prints figures; never fails on them.
//
// Usage: bridge_soak_bench [blocks] [calls per block]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "support/app_tables.hpp"
#include "support/bridge_soak.hpp"

namespace {

using namespace kavrin::testing;
using nlohmann::json;

constexpr double memory_goal_mib = 5.0;

double mib(const json& block, const char* key) { return block.value(key, 0L) / 1024.0; }

// The sum of a block's table sizes.
long left_in_tables(const json& block) {
  long left = 0;
  const json tables = block.value("tables", json::object());
  for (const auto& [name, size] : tables.items()) left += size.get<long>();
  return left;
}

bool block_clean(const json& block, int answerable) {
  return block.value("answered", -1) == answerable && block.value("right", -1) == answerable &&
         block.value("unanswered", -1) == 0 && block.value("stray", -1) == 0 &&
         block.value("/wrongKey/answered"_json_pointer, -1) == 0 &&
         block.value("callbacks", -1) == 0 && block.value("tables", json()) == empty_app_tables() &&
         block.value("errorCount", -1) == 0;
}

void print_row(const json& block, int calls_per_block, double first_ui_mib) {
  const int done = block.value("block", 0) * calls_per_block;
  std::printf("%7d | %6.1f %+6.2f | %7.1f | %6.0f | %6d %6d %4d | %5d %4d | %9d | %4d | %5ld\n",
              done, mib(block, "ui rss kib"), mib(block, "ui rss kib") - first_ui_mib,
              mib(block, "engine rss kib"), block.value("ms", -1.0), block.value("answered", -1),
              block.value("right", -1), block.value("unanswered", -1), block.value("stray", -1),
              block.value("/wrongKey/answered"_json_pointer, -1), block.value("callbacks", -1),
              block.value("errorCount", -1), left_in_tables(block));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  SoakOptions options{.blocks = 10, .calls_per_block = 10000};
  if (argc > 1) options.blocks = std::max(1, std::atoi(argv[1]));
  if (argc > 2) options.calls_per_block = std::max(20, std::atoi(argv[2]) / 20 * 20);
  options.limit = std::chrono::seconds(900) * options.blocks;
  const int wrong_key_per_block = options.calls_per_block / 20 * 2;
  const int answerable = options.calls_per_block - wrong_key_per_block;

  std::printf(
      "bridge soak: %d calls to the real program on a virtual display, in %d blocks of %d (waves "
      "of %d)\n",
      options.blocks * options.calls_per_block, options.blocks, options.calls_per_block,
      options.wave);
  std::printf(
      "each block: %d answerable calls (granted and refused commands over both transports, "
      "channel\n"
      "messages of 64 and 9,000 bytes of JSON and 16 and 1,500 raw bytes, posted calls with\n"
      "12 KB answers) and %d wrong-key calls (half per transport) that must get no answer\n\n",
      answerable, wrong_key_per_block);
  std::printf(
      "  calls | UI RSS MiB (vs 1st) | engine  | ms per | answered right none | stray wkey | "
      "callbacks | "
      "errs | table\n");
  std::printf(
      "        |                     | RSS MiB |  block |                    |            | in "
      "page   |   "
      "   | items\n");

  double first_ui_mib = -1;
  options.on_block = [&](const json& block) {
    if (first_ui_mib < 0) first_ui_mib = mib(block, "ui rss kib");
    print_row(block, options.calls_per_block, first_ui_mib);
  };
  VirtualDisplay desktop;
  SoakResult soak = run_bridge_soak(desktop, options);

  if (!soak.finished)
    std::printf("the soak did not finish (%zu of %d blocks); page error: %s\n", soak.blocks.size(),
                options.blocks, soak.page_error.dump().c_str());
  bool clean = soak.blocks.size() == static_cast<std::size_t>(options.blocks);
  for (const json& block : soak.blocks) clean = clean && block_clean(block, answerable);
  const int wrong_key_sent = wrong_key_per_block * options.blocks;
  std::printf(
      "\nevery call answered exactly once, the wrong-key ones never, stores and tables empty after "
      "each "
      "block: %s\n",
      clean ? "yes" : "NO");
  // A scheme call dropped for its key leaves its request unfinished: the
  // page's fetch stays pending, and so does the engine's request.
  const int failed =
      soak.blocks.empty() ? 0 : soak.blocks.back().value("/wrongKey/failed"_json_pointer, 0);
  std::printf(
      "wrong-key calls: %d sent, %d logged by the program, %d fetches ended by a network error, "
      "the rest "
      "pending\n",
      wrong_key_sent, soak.wrong_key_lines, failed);
  if (soak.blocks.size() >= 2) {
    const double growth =
        mib(soak.blocks.back(), "ui rss kib") - mib(soak.blocks.front(), "ui rss kib");
    std::printf(
        "UI process resident memory after %d calls against after %d: %+.2f MiB (goal: within %.0f "
        "MiB): %s\n",
        static_cast<int>(soak.blocks.size()) * options.calls_per_block, options.calls_per_block,
        growth, memory_goal_mib, std::abs(growth) <= memory_goal_mib ? "met" : "NOT met");
  }
  return 0;
}
