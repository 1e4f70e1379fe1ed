// Ten thousand calls of the soak mix (bridge_soak.hpp) to the real program:
// every call answered exactly once and the wrong-key ones never, and nothing
// left behind in the page's callback store or the application's tables. The long
// run with its memory figures is the soak benchmark (bench/soak/).
#include "support/bridge_soak.hpp"

#include <gtest/gtest.h>

#include <cstdio>

#include "support/app_tables.hpp"

namespace kavrin::testing {
namespace {

using nlohmann::json;

TEST(BridgeSoakEndToEnd, TenThousandMixedCallsLeaveNothingBehind) {
  VirtualDisplay desktop;
  SoakResult soak = run_bridge_soak(
      desktop, {.blocks = 1, .calls_per_block = 10000, .limit = std::chrono::seconds(400)});

  ASSERT_TRUE(soak.finished) << soak.page_error;
  ASSERT_EQ(soak.blocks.size(), 1u);
  const json& block = soak.blocks[0];
  std::printf("[ soak ] %s\n", block.dump().c_str());
  // A twentieth of the calls carry a wrong key each way.
  const int wrong_key = 10000 / 20 * 2;
  EXPECT_EQ(block["answered"], 10000 - wrong_key) << block;
  EXPECT_EQ(block["right"], 10000 - wrong_key) << block;
  EXPECT_EQ(block["unanswered"], 0) << block;
  EXPECT_EQ(block["stray"], 0) << block;
  EXPECT_EQ(block["/wrongKey/sent"_json_pointer], wrong_key) << block;
  EXPECT_EQ(block["/wrongKey/answered"_json_pointer], 0) << block;
  EXPECT_EQ(soak.wrong_key_lines, wrong_key);
  EXPECT_EQ(block["errorCount"], 0) << block;
  EXPECT_EQ(block["callbacks"], 0) << block;
  EXPECT_EQ(block["tables"], empty_app_tables()) << block;
}

}  // namespace
}  // namespace kavrin::testing
