#ifndef QUARVEL_BASE_SUGGEST_H_
#define QUARVEL_BASE_SUGGEST_H_

// "Did you mean" suggestions: edit distances over characters.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace quarvel::base {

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

}  // namespace quarvel::base

#endif
