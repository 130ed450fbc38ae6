#ifndef QUARVEL_BASE_TEXT_H_
#define QUARVEL_BASE_TEXT_H_

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

namespace quarvel::base {

// The words joined by sep, as the "expected one of: …" style hints list them.
template <typename Range>
std::string Join(const Range& words, std::string_view sep = ", ") {
  std::string s;
  bool first = true;
  for (const auto& w : words) {
    if (!first) s += sep;
    first = false;
    s += std::string_view(w);
  }
  return s;
}

// How many names a hint lists before it only counts the rest.
inline constexpr std::size_t kHintNames = 25;

// The words joined by ", " as a hint lists them: all of them when there are
// at most kHintNames, else the first kHintNames and ", … and N more".
template <typename Range>
std::string JoinHint(const Range& words) {
  const std::size_t n = std::size(words);
  if (n <= kHintNames) return Join(words);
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

}  // namespace quarvel::base

#endif
