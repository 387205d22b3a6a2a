#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <string>

namespace lumarex {

// Memory for the big arrays of an open box (its file's bytes, its entries),
// taken straight from the kernel for sizes of a megabyte and more, aligned so
// that it may be backed by huge pages: opening a box of 100,000 entries then
// costs a few dozen page faults instead of thousands. Smaller sizes come from
// the heap. Throws std::bad_alloc.
void* allocateLarge(std::size_t bytes);
void releaseLarge(void* memory, std::size_t bytes) noexcept;

template <typename T>
struct LargeAllocator {
  using value_type = T;
  LargeAllocator() = default;
  template <typename U>
  LargeAllocator(const LargeAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(allocateLarge(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { releaseLarge(p, n * sizeof(T)); }
  template <typename U>
  bool operator==(const LargeAllocator<U>&) const noexcept {
    return true;
  }
};

// Bytes of frames that entries point into; they never move or change while
// the block lives.
class FrameBlock {
 public:
  // Uninitialised bytes, to be filled before the block is shared.
  explicit FrameBlock(std::size_t size);
  // The frames of one write.
  explicit FrameBlock(std::string bytes);
  ~FrameBlock();
  FrameBlock(const FrameBlock&) = delete;
  FrameBlock& operator=(const FrameBlock&) = delete;

  char* data() { return data_; }
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::string_view view() const { return {data_, size_}; }
  // Forgets bytes past `size` (a short read); the memory stays until the end.
  void shrink(std::size_t size) {
    if (size < size_) size_ = size;
  }

 private:
  std::string small_;
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;  // of the large memory, when it is that
};

}  // namespace lumarex
