#ifndef QUARVEL_BASE_ARENA_H_
#define QUARVEL_BASE_ARENA_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace quarvel::base {

// Storage in blocks that are never moved, nor freed before the arena is, so
// that views into them stay valid when the arena is moved: a document set's
// entries and values, a parsed file's nodes and unescaped texts. Only
// trivially destructible records go in: an arena is freed a block at a time,
// whatever the depth of the trees it holds.
class Arena {
 public:
  static constexpr std::size_t kBlock = 256 * 1024;
  static constexpr std::size_t kHugeBlock = 2 * 1024 * 1024;
  // first: the size of the first block (at least 1 KiB); later blocks grow
  // fourfold up to kBlock, so a small parse costs no large mapping.
  explicit Arena(std::size_t first = kBlock) : next_(std::clamp(first, std::size_t{1024}, kBlock)) {}
  // An arena for one thread's share of a large compile: blocks of kHugeBlock,
  // aligned to it and offered to the system for huge pages, so that filling
  // hundreds of megabytes takes a page fault per block rather than one per
  // 4 KiB and few TLB entries. Only worth it for an arena that grows large:
  // a huge page is taken whole once touched (see ReleaseTail).
  static Arena Huge();
  // A moved-from arena is empty and may be used again.
  Arena(Arena&& o) noexcept
      : blocks_(std::move(o.blocks_)), at_(std::exchange(o.at_, nullptr)), end_(std::exchange(o.end_, nullptr)),
        next_(o.next_), huge_(o.huge_) {
    o.blocks_.clear();
  }
  Arena& operator=(Arena&& o) noexcept {
    if (this != &o) {
      blocks_ = std::move(o.blocks_);
      o.blocks_.clear();
      at_ = std::exchange(o.at_, nullptr);
      end_ = std::exchange(o.end_, nullptr);
      next_ = o.next_;
      huge_ = o.huge_;
    }
    return *this;
  }
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // Storage for n values of T, value-initialised.
  template <typename T>
  T* Make(std::size_t n) {
    static_assert(std::is_trivially_destructible_v<T>);
    if (n == 0) return nullptr;
    T* p = static_cast<T*>(take(n * sizeof(T), alignof(T)));
    for (std::size_t i = 0; i < n; ++i) new (p + i) T();
    return p;
  }
  // A copy of the records of s, made without first value-initialising
  // their storage; T is trivially copyable.
  template <typename T>
  T* CopyOf(std::span<const T> s) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    if (s.empty()) return nullptr;
    T* p = static_cast<T*>(take(s.size() * sizeof(T), alignof(T)));
    std::memcpy(static_cast<void*>(p), s.data(), s.size() * sizeof(T));
    return p;
  }
  // Storage for n records of T left uninitialised: the caller sets every field
  // before any is read. T is trivially copyable.
  template <typename T>
  T* Uninit(std::size_t n) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    if (n == 0) return nullptr;
    return static_cast<T*>(take(n * sizeof(T), alignof(T)));
  }
  // A copy of s that lives as long as the arena.
  std::string_view Copy(std::string_view s);
  // Space for up to n bytes (n > 0), to be filled in place, as when reading a
  // file of a known size straight into the arena; Keep then says how much of
  // it is kept. Nothing else may be made in between.
  char* Bytes(std::size_t n) { return static_cast<char*>(take(n, 1)); }
  // Keeps the first used of the n bytes that Bytes last gave at bytes; the
  // rest serves what is made next (unless they were a block of their own).
  void Keep(char* bytes, std::size_t n, std::size_t used) {
    if (reinterpret_cast<std::byte*>(bytes) + n == at_) at_ = reinterpret_cast<std::byte*>(bytes) + used;
  }
  // Takes over more's blocks (their contents do not move).
  void Append(Arena&& more);
  // Forgets everything made so far, keeping the block being filled for what
  // comes next: every earlier pointer into the arena is invalid afterwards.
  void Reset();
  // For a Huge arena, gives the system back the untouched rest of the block
  // being filled, whole small pages of it (a huge page is otherwise resident
  // whole); making more afterwards is still allowed and costs fresh pages.
  // Does nothing for other arenas, whose untouched pages are never resident.
  void ReleaseTail();
  // ReleaseTail, and the blocks made afterwards are ordinary ones: for the
  // last records of a Huge arena, which would otherwise start a huge page
  // that is resident whole however little of it they fill.
  void EndHuge();

 private:
  // Space in the current block when there is enough, else raw's.
  void* take(std::size_t size, std::size_t align) {
    auto u = reinterpret_cast<std::uintptr_t>(at_);
    std::size_t pad = (align - u % align) % align;
    if (at_ && pad + size <= static_cast<std::size_t>(end_ - at_)) {
      std::byte* p = at_ + pad;
      at_ = p + size;
      return p;
    }
    return raw(size, align);
  }
  void* raw(std::size_t size, std::size_t align);
  struct freeBlock {
    void operator()(std::byte* p) const { std::free(p); }
  };
  using block = std::unique_ptr<std::byte, freeBlock>;
  static block allocate(std::size_t size, bool huge);
  std::vector<block> blocks_;
  std::byte* at_ = nullptr;
  std::byte* end_ = nullptr;
  std::size_t next_;  // size of the next block
  bool huge_ = false;
};

// A run of records in an arena, with the part of std::vector's reading
// interface that callers use. Twelve bytes: a pointer and a 32-bit count.
template <typename T>
class [[gnu::packed, gnu::aligned(4)]] Span {
 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = T*;
  using reverse_iterator = std::reverse_iterator<T*>;
  using const_reverse_iterator = std::reverse_iterator<T*>;

  Span() = default;
  Span(T* p, std::size_t n) : p_(p), n_(static_cast<std::uint32_t>(n)) {}

  T* begin() const { return p_; }
  T* end() const { return p_ + n_; }
  reverse_iterator rbegin() const { return reverse_iterator(end()); }
  reverse_iterator rend() const { return reverse_iterator(begin()); }
  T* data() const { return p_; }
  std::size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  T& operator[](std::size_t i) const { return p_[i]; }
  T& front() const { return p_[0]; }
  T& back() const { return p_[n_ - 1]; }

 private:
  T* p_ = nullptr;
  std::uint32_t n_ = 0;
};

}  // namespace quarvel::base

#endif
