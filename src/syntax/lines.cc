#include "syntax/lines.h"

#include <algorithm>

namespace quarvel::syntax {

LineTable::LineTable(std::string_view text, Breaks breaks, bool skip_bom) : text_(text), breaks_(breaks) {
  std::size_t at = skip_bom ? BomSize(text) : 0;
  starts_.reserve(text.size() / 32 + 1);
  for (;;) {
    starts_.push_back(at);
    at = EndOfLine(text, at, breaks).Next;
    if (at == std::string_view::npos) break;
  }
}

std::size_t LineTable::End(std::size_t i) const {
  if (i + 1 >= starts_.size()) return text_.size();
  // The next line starts right after this one's line end: a line feed (a
  // carriage return before it being part of the end) or a lone carriage
  // return. Either way the end is the same for kLf and kAny.
  std::size_t end = starts_[i + 1] - 1;
  if (breaks_ != Breaks::kLfOnly && text_[end] == '\n' && end > starts_[i] && text_[end - 1] == '\r') --end;
  return end;
}

std::size_t LineTable::LineOf(std::size_t offset) const {
  auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
  return it == starts_.begin() ? 0 : static_cast<std::size_t>(it - starts_.begin()) - 1;
}

}  // namespace quarvel::syntax
