#include "main/plugins/updater/package_buffer.hpp"

#include <gtest/gtest.h>

#include <numeric>

namespace kavrin::updater {
namespace {

Bytes counting(std::size_t n, std::uint8_t from = 0) {
  Bytes bytes(n);
  std::iota(bytes.begin(), bytes.end(), from);
  return bytes;
}

// The announced size is only a hint: shorter, exact and longer bodies, and
// pieces larger than any block, all come back whole and in order, and every
// piece stays where append said it went until take.
TEST(PackageBuffer, HoldsEveryPieceInOrderWhateverTheAnnouncedSize) {
  struct Case {
    std::uint64_t announced;
    std::vector<std::size_t> pieces;
  };
  const Case cases[] = {
      {0, {}},
      {0, {1, 7, 3}},
      {11, {1, 7, 3}},
      {4, {1, 7, 3, 5}},                    // more than announced: further blocks, then a join
      {100, {2, 2}},                        // less than announced
      {3, {5u << 20, 1, 9u << 20}},         // pieces larger than a block
      {std::uint64_t{1} << 62, {1, 2, 3}},  // an absurd claim reserves nothing
  };
  for (const Case& c : cases) {
    PackageBuffer buffer;
    buffer.reserve(c.announced);
    Bytes expected;
    std::vector<std::pair<std::span<const std::uint8_t>, Bytes>> stored;
    for (std::size_t n : c.pieces) {
      Bytes piece = counting(n, static_cast<std::uint8_t>(expected.size()));
      stored.emplace_back(buffer.append(piece), piece);
      expected.insert(expected.end(), piece.begin(), piece.end());
    }
    for (const auto& [where, piece] : stored)
      EXPECT_TRUE(std::equal(where.begin(), where.end(), piece.begin(), piece.end()));
    EXPECT_EQ(buffer.size(), expected.size());
    EXPECT_EQ(std::move(buffer).take(), expected) << "announced " << c.announced;
  }
}

// A long body spans many blocks: every byte stays as written, with or without
// an announced size, and so does the last partial page.
TEST(PackageBuffer, LongBodyKeepsEveryByteAcrossItsBlocks) {
  constexpr std::size_t piece = 16 << 10, pieces = 1500;
  for (std::uint64_t announced : {std::uint64_t{0}, std::uint64_t{piece * pieces + 7}}) {
    PackageBuffer buffer;
    buffer.reserve(announced);
    Bytes expected;
    for (std::size_t i = 0; i < pieces; ++i) {
      Bytes next = counting(piece, static_cast<std::uint8_t>(i * 31));
      buffer.append(next);
      expected.insert(expected.end(), next.begin(), next.end());
    }
    Bytes tail = counting(7, 200);
    buffer.append(tail);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(std::move(buffer).take(), expected) << "announced " << announced;
  }
}

}  // namespace
}  // namespace kavrin::updater
