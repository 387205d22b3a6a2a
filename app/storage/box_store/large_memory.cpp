/*
 * Splits allocations at 1 MiB: smaller ones use operator new, the others an aligned mapping of
 * whole 2 MiB pages. Release tells the two apart by the byte count alone, so it must get the count
 * that was allocated. FrameBlock follows the same threshold but keeps its small blocks in a
 * string.
 */
#include "storage/box_store/large_memory.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace lumarex {
namespace {

constexpr std::size_t kLarge = std::size_t{1} << 20;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t roundUp(std::size_t n, std::size_t to) {
  return (n + to - 1) / to * to;
}

}  // namespace

void* allocateLarge(std::size_t bytes) {
  if (bytes < kLarge) return ::operator new(bytes);
  const std::size_t size = roundUp(bytes, kHugePage);
  // One huge page more than needed, to cut an aligned piece out of it.
  void* raw = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const auto aligned = roundUp(start, kHugePage);
  if (aligned > start) ::munmap(raw, aligned - start);
  // With size 4 MiB and a start at 3 MiB, aligned is 4 MiB: 1 MiB is cut in front, and 3 + 4 + 2 -
  // (4 + 4) = 1 MiB behind.
  const auto tail = start + size + kHugePage - (aligned + size);
  if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + size), tail);
  // Only advice: without huge pages the memory works the same, only slower.
  ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void releaseLarge(void* memory, std::size_t bytes) noexcept {
  if (!memory) return;
  if (bytes < kLarge) {
    ::operator delete(memory);
    return;
  }
  ::munmap(memory, roundUp(bytes, kHugePage));
}

FrameBlock::FrameBlock(std::size_t size) : size_(size) {
  if (size < kLarge) {
    small_.resize(size);
    data_ = small_.data();
  } else {
    data_ = static_cast<char*>(allocateLarge(size));
    // Release needs this original count even after shrink lowers size_; zero means the bytes are
    // in small_.
    capacity_ = size;
  }
}

FrameBlock::FrameBlock(std::string bytes) : small_(std::move(bytes)) {
  data_ = small_.data();
  size_ = small_.size();
}

FrameBlock::~FrameBlock() {
  if (capacity_ > 0) releaseLarge(data_, capacity_);
}

}  // namespace lumarex
