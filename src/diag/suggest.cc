#include "diag/suggest.h"

#include <algorithm>
#include <array>

#include "base/utf8.h"

namespace quarvel::diag {

using base::CountChars;
using base::DecodeRune;
using base::Rune;

namespace {

// One character of s at i, moving i past it. An invalid byte stands for
// itself in a range no code point of a valid sequence takes (lone
// surrogates cannot be decoded).
char32_t Next(std::string_view s, std::size_t& i) {
  const Rune r = DecodeRune(s, i);
  const char32_t c = r.cp == Rune::kInvalid ? 0xDC00 + static_cast<unsigned char>(s[i]) : r.cp;
  i += r.size;
  return c;
}

// The distance of a (n characters) and b (m characters), capped at
// limit + 1, over the band of cells within limit of the diagonal: a path
// leaving it costs more than limit. Row i holds D[i][j] for j = i - limit …
// i + limit at index j - i + limit; b's characters in the band are decoded
// as the band moves along and kept in a ring.
int Banded(std::string_view a, std::size_t n, std::string_view b, std::size_t m, int limit) {
  const std::ptrdiff_t L = limit, cap = limit + 1;
  if (static_cast<std::ptrdiff_t>(n > m ? n - m : m - n) > L) return limit + 1;
  constexpr std::size_t kWidth = 2 * kMaxDistanceLimit + 1;
  std::array<int, kWidth + 1> prev, cur;  // one spare cell: the deletion from past the band
  std::array<char32_t, kWidth> ring{};    // b[k] at k % kWidth
  const std::ptrdiff_t W = 2 * L + 1, mm = static_cast<std::ptrdiff_t>(m);
  prev.fill(limit + 1);
  cur.fill(limit + 1);
  for (std::ptrdiff_t d = L; d < W && d - L <= mm; ++d) prev[static_cast<std::size_t>(d)] = static_cast<int>(d - L);
  std::size_t ai = 0, bi = 0;
  std::ptrdiff_t decoded = 0;  // b's characters decoded so far
  for (std::ptrdiff_t i = 1; i <= static_cast<std::ptrdiff_t>(n); ++i) {
    const char32_t ca = Next(a, ai);
    // b's characters up to index i + L - 1 (column i + L).
    for (; decoded < std::min(i + L, mm); ++decoded) ring[static_cast<std::size_t>(decoded) % kWidth] = Next(b, bi);
    int best = limit + 1;
    for (std::ptrdiff_t d = 0; d < W; ++d) {
      const std::ptrdiff_t j = i + d - L;
      int v = limit + 1;
      if (j == 0) {
        v = static_cast<int>(std::min(i, cap));
      } else if (j > 0 && j <= mm) {
        const bool same = ring[static_cast<std::size_t>(j - 1) % kWidth] == ca;
        v = prev[static_cast<std::size_t>(d)] + (same ? 0 : 1);                  // D[i-1][j-1]
        v = std::min(v, prev[static_cast<std::size_t>(d + 1)] + 1);              // D[i-1][j]
        if (d > 0) v = std::min(v, cur[static_cast<std::size_t>(d - 1)] + 1);    // D[i][j-1]
        v = std::min(v, static_cast<int>(cap));
      }
      cur[static_cast<std::size_t>(d)] = v;
      best = std::min(best, v);
    }
    if (best > limit) return limit + 1;  // every later row is at least as far
    std::swap(prev, cur);
    cur.fill(limit + 1);
  }
  return prev[static_cast<std::size_t>(mm - static_cast<std::ptrdiff_t>(n) + L)];
}

}  // namespace

int Distance(std::string_view a, std::string_view b, int limit) {
  limit = std::clamp(limit, 0, kMaxDistanceLimit);
  return Banded(a, CountChars(a), b, CountChars(b), limit);
}

std::string Closest(std::string_view word, std::span<const std::string> candidates) {
  const std::size_t n = CountChars(word);
  int best = kMaxDistanceLimit + 1;
  const std::string* found = nullptr;
  for (const std::string& c : candidates) {
    // A text of k bytes has between k / 4 and k characters: most candidates
    // of another length are passed over without counting.
    const std::size_t lo = n > static_cast<std::size_t>(best - 1) ? n - static_cast<std::size_t>(best - 1) : 0;
    const std::size_t hi = n + static_cast<std::size_t>(best - 1);
    if (c.size() < lo || c.size() / 4 > hi) continue;
    const std::size_t m = CountChars(c);
    if (m < lo || m > hi) continue;
    const int d = Banded(word, n, c, m, best - 1);
    if (d < best) {
      best = d;
      found = &c;
      if (best == 0) break;  // nothing comes closer
    }
  }
  return found ? *found : std::string();
}

}  // namespace quarvel::diag
