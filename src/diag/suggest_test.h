#ifndef QUARVEL_DIAG_SUGGEST_TEST_H_
#define QUARVEL_DIAG_SUGGEST_TEST_H_

// Plain full-table forms of the suggestion helpers, for the unit tests and
// the fuzz targets to hold the real ones to.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"

namespace quarvel::diag {

using base::DecodeRune;
using base::Rune;

// The Levenshtein distance over characters, an invalid byte a character of
// its own, from the whole table.
inline int FullDistance(std::string_view a, std::string_view b) {
  auto chars = [](std::string_view s) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
      Rune r = DecodeRune(s, i);
      out.push_back(r.cp == Rune::kInvalid ? 0xDC00 + static_cast<unsigned char>(s[i]) : r.cp);
      i += r.size;
    }
    return out;
  };
  const std::vector<char32_t> x = chars(a), y = chars(b);
  std::vector<int> prev(y.size() + 1), cur(y.size() + 1);
  for (std::size_t j = 0; j <= y.size(); ++j) prev[j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= x.size(); ++i) {
    cur[0] = static_cast<int>(i);
    for (std::size_t j = 1; j <= y.size(); ++j)
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (x[i - 1] == y[j - 1] ? 0 : 1)});
    std::swap(prev, cur);
  }
  return prev[y.size()];
}

// The first candidate at the smallest distance, when that is at most 2.
template <typename Range>
std::string FullClosest(std::string_view word, const Range& candidates) {
  int best = 3;
  const std::string* found = nullptr;
  for (const std::string& c : candidates)
    if (int d = FullDistance(word, c); d < best) {
      best = d;
      found = &c;
    }
  return found ? *found : "";
}

}  // namespace quarvel::diag

#endif
