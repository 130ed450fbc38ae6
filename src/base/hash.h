#ifndef QUARVEL_BASE_HASH_H_
#define QUARVEL_BASE_HASH_H_

// Hashing short texts (names, labels, keys of a few bytes) for the open
// addressing tables of the checks and the part index: a word at a time, with
// no call and no loop for texts under eight bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace quarvel::base {

// The n < 8 bytes at p as one word: two overlapping four-byte reads, or the
// first, middle and last byte.
inline std::uint64_t TailWord(const char* p, std::size_t n) {
  if (n >= 4) {
    std::uint32_t a, b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + n - 4, 4);
    return (static_cast<std::uint64_t>(a) << 32) | b;
  }
  if (n == 0) return 0;
  return (static_cast<std::uint64_t>(static_cast<unsigned char>(p[0])) << 16) |
         (static_cast<std::uint64_t>(static_cast<unsigned char>(p[n >> 1])) << 8) |
         static_cast<unsigned char>(p[n - 1]);
}

// h mixed with s and its size. Texts that differ in size or bytes mix
// differently, so that a run of texts can be hashed by mixing each in turn.
inline std::uint64_t MixText(std::uint64_t h, std::string_view s) {
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    h = (h ^ w) * 0xFF51AFD7ED558CCDULL;
    h ^= h >> 32;
  }
  h = (h ^ TailWord(s.data() + i, s.size() - i) ^ (static_cast<std::uint64_t>(s.size()) << 56)) *
      0xC4CEB9FE1A85EC53ULL;
  return h ^ (h >> 29);
}

}  // namespace quarvel::base

#endif
