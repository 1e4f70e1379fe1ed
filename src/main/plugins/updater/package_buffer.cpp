#include "main/plugins/updater/package_buffer.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace kavrin::updater {
namespace {

// Reserving more than this on a server's word alone would let a false
// Content-Length claim that much address space; larger bodies still arrive,
// in blocks.
constexpr std::uint64_t max_reservation = std::uint64_t{1} << 30;
#ifdef __linux__
// Without a size, the first block is this much address space: Linux backs only
// the pages that are written, so a package up to this size fills in place and
// needs no join, which would touch a second package's worth of fresh memory.
constexpr std::size_t first_block = std::size_t{1} << 30;
#else
constexpr std::size_t first_block = std::size_t{1} << 20;
#endif
constexpr std::size_t small_block = std::size_t{1} << 20;
constexpr std::size_t max_block = std::size_t{64} << 20;
// Joining copies and releases in steps this large, so the join costs at most
// this much memory beyond the package.
constexpr std::size_t join_step = std::size_t{1} << 20;

#ifdef __linux__
// The page-aligned part of [data, data + length), rounded inward by `align`.
std::span<std::uint8_t> inner(std::uint8_t* data, std::size_t length, std::size_t align) {
  auto begin = reinterpret_cast<std::uintptr_t>(data);
  auto end = begin + length;
  begin = (begin + align - 1) & ~(align - 1);
  end &= ~(align - 1);
  if (end <= begin) return {};
  return {reinterpret_cast<std::uint8_t*>(begin), end - begin};
}
#endif

// Large buffers filled once from the network fault a page at a time; huge
// pages make that cost a few hundred faults instead of tens of thousands.
void prefer_huge_pages(Bytes& block) {
#ifdef __linux__
  constexpr std::size_t huge = std::size_t{2} << 20;
  if (auto span = inner(block.data(), block.capacity(), huge); !span.empty())
    (void)madvise(span.data(), span.size(), MADV_HUGEPAGE);
#else
  (void)block;
#endif
}

// Gives the pages of a block that is no longer needed back at once; the
// allocator might otherwise keep them while the joined copy grows.
void release_pages(std::uint8_t* data, std::size_t length) {
#ifdef __linux__
  static const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  if (auto span = inner(data, length, page); !span.empty())
    (void)madvise(span.data(), span.size(), MADV_DONTNEED);
#else
  (void)data, (void)length;
#endif
}

Bytes new_block(std::size_t capacity) {
  Bytes block;
  block.reserve(capacity);
  prefer_huge_pages(block);
  return block;
}

}  // namespace

void PackageBuffer::reserve(std::uint64_t size) {
  if (!blocks_.empty() || size == 0 || size > max_reservation) return;
  try {
    blocks_.push_back(new_block(static_cast<std::size_t>(size)));
  } catch (const std::bad_alloc&) {
    // Not fatal: the body then arrives in blocks as if no size had been given.
  }
}

std::span<const std::uint8_t> PackageBuffer::append(std::span<const std::uint8_t> piece) {
  if (piece.empty()) return {};
  if (blocks_.empty()) {
    try {
      blocks_.push_back(new_block(std::max(first_block, piece.size())));
    } catch (const std::bad_alloc&) {
      // Short of address space: small blocks follow instead.
    }
  }
  if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < piece.size()) {
    // Later blocks double up to a cap, so that few are needed and the join
    // overshoots the package by at most a step; a piece never straddles two.
    const std::size_t last = blocks_.empty() ? 0 : blocks_.back().capacity();
    blocks_.push_back(
        new_block(std::max({small_block, std::min(last * 2, max_block), piece.size()})));
  }
  Bytes& block = blocks_.back();
  const std::size_t at = block.size();
  block.insert(block.end(), piece.begin(), piece.end());
  size_ += piece.size();
  return {block.data() + at, piece.size()};
}

Bytes PackageBuffer::take() && {
  if (blocks_.size() == 1) {
    Bytes whole = std::move(blocks_.front());
    blocks_.clear();
    size_ = 0;
    return whole;
  }
  Bytes whole = new_block(size_);
  for (Bytes& block : blocks_) {
    for (std::size_t at = 0; at < block.size(); at += join_step) {
      const std::size_t n = std::min(join_step, block.size() - at);
      whole.insert(whole.end(), block.data() + at, block.data() + at + n);
      release_pages(block.data() + at, n);
    }
    Bytes().swap(block);
  }
  blocks_.clear();
  size_ = 0;
  return whole;
}

}  // namespace kavrin::updater
