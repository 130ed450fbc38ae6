#ifndef QUARVEL_BASE_TEXT_H_
#define QUARVEL_BASE_TEXT_H_

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

namespace quarvel::base {

// The words joined by sep.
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

}  // namespace quarvel::base

#endif
