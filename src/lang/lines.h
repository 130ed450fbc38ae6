#ifndef QUARVEL_LANG_LINES_H_
#define QUARVEL_LANG_LINES_H_

#include <cstddef>
#include <string_view>
#include <vector>

#include "syntax/lines.h"

namespace quarvel::lang {

// A line and a column as the parser numbers them: both one-based, the column
// in characters (an invalid byte counts as one).
struct LineCol {
  int Line = 1;
  int Col = 1;
};

// The lines of a source as the parser reads them (syntax::LineTable with
// Breaks::kLf: split at LF only, a CR right before the LF not part of the
// line, a leading byte order mark not part of the first line), numbered from
// 1. Views the text, which must outlive it.
class SourceLines {
 public:
  explicit SourceLines(std::string_view text);

  int Count() const { return static_cast<int>(table_.Count()); }
  // Line (one-based) without its line end; "" outside the text.
  std::string_view Line(int line) const;
  // The byte offset where line starts; the text's size past the last line.
  std::size_t Start(int line) const;
  // The byte offset of a line and column, clamped to the text and the line.
  std::size_t Offset(int line, int col) const;
  std::size_t Offset(LineCol at) const { return Offset(at.Line, at.Col); }
  // The line and column of a byte offset, clamped to the text.
  LineCol At(std::size_t offset) const;

 private:
  syntax::LineTable table_;
};

// The byte offset of the col-th character (one-based) of line, clamped to it.
std::size_t ByteOfChar(std::string_view line, int col);

}  // namespace quarvel::lang

#endif
