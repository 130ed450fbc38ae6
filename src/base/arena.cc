#include "base/arena.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace quarvel::base {

Arena Arena::Huge() {
  Arena a(kBlock);
  a.next_ = kHugeBlock;
  a.huge_ = true;
  return a;
}

Arena::block Arena::allocate(std::size_t size, bool huge) {
  if (!huge) {
    void* p = std::malloc(size);
    if (!p) throw std::bad_alloc();
    return block(static_cast<std::byte*>(p));
  }
  void* p = std::aligned_alloc(kHugeBlock, size);
  if (!p) throw std::bad_alloc();
  // Advice only: without transparent huge pages the block is ordinary memory.
  ::madvise(p, size, MADV_HUGEPAGE);
  return block(static_cast<std::byte*>(p));
}

void Arena::ReleaseTail() {
  // A small page is resident only once touched: only a huge one holds an
  // untouched tail.
  if (!huge_ || !at_) return;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto from = (reinterpret_cast<std::uintptr_t>(at_) + page - 1) / page * page;
  const auto to = reinterpret_cast<std::uintptr_t>(end_) / page * page;
  if (from >= to) return;
  // The system would otherwise fill the range again, whole, when it gathers
  // small pages into huge ones in the background.
  ::madvise(reinterpret_cast<void*>(from), to - from, MADV_NOHUGEPAGE);
  ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

void Arena::EndHuge() {
  if (!huge_) return;
  ReleaseTail();
  huge_ = false;
  next_ = kBlock;
}

void* Arena::raw(std::size_t size, std::size_t align) {
  auto fits = [&] {
    if (!at_) return false;
    auto p = reinterpret_cast<std::uintptr_t>(at_);
    std::size_t pad = (align - p % align) % align;
    return pad + size <= static_cast<std::size_t>(end_ - at_);
  };
  if (!fits()) {
    if (size + align > next_ / 4) {
      // A large run gets a block of its own, before the current one, which
      // stays the one being filled.
      blocks_.push_back(allocate(size + align, false));
      std::byte* p = blocks_.back().get();
      if (blocks_.size() > 1) std::swap(blocks_.back(), blocks_[blocks_.size() - 2]);
      auto u = reinterpret_cast<std::uintptr_t>(p);
      return p + (align - u % align) % align;
    }
    // Full blocks are large enough to be mapped on their own, so that freeing
    // an arena gives its memory back at once; a first block may be smaller,
    // for arenas that usually hold little.
    blocks_.push_back(allocate(next_, huge_));
    at_ = blocks_.back().get();
    end_ = at_ + next_;
    if (!huge_) next_ = std::min(next_ * 4, kBlock);
  }
  auto u = reinterpret_cast<std::uintptr_t>(at_);
  std::byte* p = at_ + (align - u % align) % align;
  at_ = p + size;
  return p;
}

std::string_view Arena::Copy(std::string_view s) {
  if (s.empty()) return {};
  char* p = static_cast<char*>(take(s.size(), 1));
  std::memcpy(p, s.data(), s.size());
  return {p, s.size()};
}

void Arena::Append(Arena&& more) {
  // The current block stays the one being filled; more's blocks go before it.
  block current;
  if (!blocks_.empty() && at_) {
    current = std::move(blocks_.back());
    blocks_.pop_back();
  }
  for (auto& b : more.blocks_) blocks_.push_back(std::move(b));
  if (current) blocks_.push_back(std::move(current));
  more.blocks_.clear();
  more.at_ = more.end_ = nullptr;
}

void Arena::Reset() {
  if (!at_) {
    blocks_.clear();
    return;
  }
  // The block being filled is the last one; large runs stand before it.
  block current = std::move(blocks_.back());
  blocks_.clear();
  at_ = current.get();
  blocks_.push_back(std::move(current));
}

}  // namespace quarvel::base
