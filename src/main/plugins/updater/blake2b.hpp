// BLAKE2b-512 (unkeyed, 64-byte digest), fed in pieces: the prehash of a
// signed package.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace kavrin::updater {

using Blake2bDigest = std::array<std::uint8_t, 64>;

class Blake2b512 {
 public:
  Blake2b512();
  ~Blake2b512();
  Blake2b512(const Blake2b512&) = delete;
  Blake2b512& operator=(const Blake2b512&) = delete;

  void update(std::span<const std::uint8_t> bytes);
  Blake2bDigest finish() &&;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kavrin::updater
