/*
 * Converts between byte offsets and one-based lines and character columns on top of a table that
 * numbers its lines from 0, so the one is taken off or added here and out-of-range input is
 * clamped.
 */
#include "lang/lines.h"

#include <algorithm>

#include "base/utf8.h"

namespace quarvel::lang {

SourceLines::SourceLines(std::string_view text) : table_(text) {}

std::size_t SourceLines::Start(int line) const {
  if (line < 1) return table_.Start(0);
  return table_.Start(static_cast<std::size_t>(line - 1));
}

std::string_view SourceLines::Line(int line) const {
  if (line < 1) return {};
  return table_.Line(static_cast<std::size_t>(line - 1));
}

std::size_t SourceLines::Offset(int line, int col) const {
  if (line < 1) return table_.Start(0);
  if (line > Count()) return table_.Text().size();
  return Start(line) + ByteOfChar(Line(line), col);
}

LineCol SourceLines::At(std::size_t offset) const {
  offset = std::min(offset, table_.Text().size());
  const std::size_t i = table_.LineOf(offset);
  const int line = static_cast<int>(i) + 1;
  const std::string_view l = table_.Line(i);
  const std::size_t start = table_.Start(i);
  // An offset inside a leading byte order mark lies before the line's start and gives column 1.
  // One on a line end is held to the text: in "one\r\n", the LF gives column 4.
  const std::size_t within = offset < start ? 0 : std::min(offset - start, l.size());
  return LineCol{line, static_cast<int>(base::CountChars(l.substr(0, within))) + 1};
}

std::size_t ByteOfChar(std::string_view line, int col) {
  std::size_t i = 0;
  for (int c = 1; c < col && i < line.size(); ++c) i += base::DecodeRune(line, i).size;
  return i;
}

}  // namespace quarvel::lang
