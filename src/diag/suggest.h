#ifndef QUARVEL_DIAG_SUGGEST_H_
#define QUARVEL_DIAG_SUGGEST_H_

// The suggestions diagnostics make: "did you mean" by edit distance over
// characters, and how a hint lists names.

#include <cstddef>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

#include "base/text.h"

namespace quarvel::diag {

// The largest limit Distance takes.
inline constexpr int kMaxDistanceLimit = 2;

// The Levenshtein distance of a and b over characters (code points; an
// invalid byte is one character of its own, distinct from every code point)
// when it is at most limit, in [0, kMaxDistanceLimit]; else limit + 1.
// Linear in the shorter text, it allocates nothing.
int Distance(std::string_view a, std::string_view b, int limit);

// The first candidate at the smallest edit distance from word, when that
// distance is at most 2; else "".
std::string Closest(std::string_view word, std::span<const std::string> candidates);

// How many names a hint lists before it only counts the rest.
inline constexpr std::size_t kHintNames = 25;

// The words joined by ", " as a hint lists them: all of them when there are
// at most kHintNames, else the first kHintNames and ", … and N more".
template <typename Range>
std::string JoinHint(const Range& words) {
  const std::size_t n = std::size(words);
  if (n <= kHintNames) return base::Join(words);
  std::string s;
  std::size_t k = 0;
  for (const auto& w : words) {
    if (k == kHintNames) break;
    if (k++ > 0) s += ", ";
    s += std::string_view(w);
  }
  s += ", … and ";
  s += std::to_string(n - kHintNames);
  s += " more";
  return s;
}

}  // namespace quarvel::diag

#endif
