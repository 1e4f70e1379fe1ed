// The package bytes while they arrive. Each piece is copied in once and stays
// at its address until `take`, so a hashing thread may read it while later
// pieces arrive, and memory stays near one copy of the package.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kavrin::updater {

using Bytes = std::vector<std::uint8_t>;

class PackageBuffer {
 public:
  // Sizes the buffer for a body announced as `size` bytes, so that it fills
  // in place and `take` hands it out without a copy. An implausible size is
  // only ignored: the announcement comes from the server.
  void reserve(std::uint64_t size);

  // Copies `piece` in and gives where it now lives; that stays valid until `take`.
  std::span<const std::uint8_t> append(std::span<const std::uint8_t> piece);

  std::size_t size() const { return size_; }

  // The whole package as one vector. Several blocks are joined into one,
  // releasing each block's memory as it is copied.
  Bytes take() &&;

 private:
  std::vector<Bytes> blocks_;  // never grown past their capacity, so nothing moves
  std::size_t size_ = 0;
};

}  // namespace kavrin::updater
