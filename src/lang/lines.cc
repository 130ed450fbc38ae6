#include "lang/lines.h"

#include <algorithm>

#include "base/utf8.h"

namespace quarvel::lang {

SourceLines::SourceLines(std::string_view text) : text_(text) {
  std::size_t at = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  starts_.push_back(at);
  for (;;) {
    const std::size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) break;
    at = nl + 1;
    starts_.push_back(at);
  }
}

std::size_t SourceLines::Start(int line) const {
  if (line < 1) return starts_.front();
  const auto i = static_cast<std::size_t>(line - 1);
  return i < starts_.size() ? starts_[i] : text_.size();
}

std::string_view SourceLines::Line(int line) const {
  if (line < 1 || line > Count()) return {};
  const auto i = static_cast<std::size_t>(line - 1);
  const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] - 1 : text_.size();
  std::string_view l = text_.substr(starts_[i], end - starts_[i]);
  if (i + 1 < starts_.size() && l.ends_with('\r')) l.remove_suffix(1);
  return l;
}

std::size_t SourceLines::Offset(int line, int col) const {
  if (line < 1) return starts_.front();
  if (line > Count()) return text_.size();
  return Start(line) + ByteOfChar(Line(line), col);
}

LineCol SourceLines::At(std::size_t offset) const {
  offset = std::min(offset, text_.size());
  auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
  const std::size_t i = it == starts_.begin() ? 0 : static_cast<std::size_t>(it - starts_.begin()) - 1;
  const int line = static_cast<int>(i) + 1;
  const std::string_view l = Line(line);
  const std::size_t within = offset < starts_[i] ? 0 : std::min(offset - starts_[i], l.size());
  return LineCol{line, static_cast<int>(base::CountChars(l.substr(0, within))) + 1};
}

std::size_t ByteOfChar(std::string_view line, int col) {
  std::size_t i = 0;
  for (int c = 1; c < col && i < line.size(); ++c) i += base::DecodeRune(line, i).size;
  return i;
}

}  // namespace quarvel::lang
