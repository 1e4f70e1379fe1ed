// What the updater's HTTP client hands libcurl as its time limit; the limits
// at work are in update_check_test and update_download_test.
#include "main/plugins/updater/http_client.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace kavrin::updater {
namespace {

// A long has 32 bits on Windows: there a limit past 2^31-1 ms must be held at
// that, never cut down to its low bits.
TEST(CurlTimeLimit, IsHeldAtTheLargestLong) {
  using std::chrono::milliseconds;
  constexpr long largest = std::numeric_limits<long>::max();
  constexpr std::int64_t past_32_bits = 4294968296;  // 2^32 + 1000
  const std::pair<milliseconds, long> cases[] = {
      {milliseconds(1), 1},
      {milliseconds(1500), 1500},
      {milliseconds(2147483647), 2147483647},
      {milliseconds(past_32_bits), past_32_bits > largest ? largest : long(past_32_bits)},
      {milliseconds::max(), largest},
  };
  for (const auto& [limit, expected] : cases)
    EXPECT_EQ(curl_time_limit(limit), expected) << limit.count();
}

}  // namespace
}  // namespace kavrin::updater
