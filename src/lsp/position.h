#ifndef QUARVEL_LSP_POSITION_H_
#define QUARVEL_LSP_POSITION_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "lang/lines.h"
#include "syntax/lines.h"

namespace quarvel::lsp {

// How the client counts a position's character: UTF-16 code units unless
// both sides agree on another.
enum class Encoding { kUtf16, kUtf8, kUtf32 };

// "utf-16", "utf-8", "utf-32".
std::string_view Name(Encoding e);

// A protocol position: zero-based line and character in the encoding.
struct Position {
  std::int64_t Line = 0;
  std::int64_t Character = 0;
  bool operator==(const Position&) const = default;
};

// What a leading byte order mark is to the protocol's positions: skipped in
// a file read from disk (as the parser skips it), a character of line 0 in
// a text the editor sent (which counts it).
enum class Bom { kSkipped, kCharacter };

// The lines of one text as the protocol counts them (syntax::LineTable with
// Breaks::kAny): split at LF, CR LF and a lone CR, the line end not part of
// the line. Also the parser's lines (LF
// only), to place the findings it numbers. Views the text, which must
// outlive it.
class Lines {
 public:
  explicit Lines(std::string_view text, Bom bom = Bom::kSkipped);

  std::size_t Count() const { return table_.Count(); }
  // Line i (zero-based) without its line end; "" past the last line.
  std::string_view Line(std::size_t i) const { return table_.Line(i); }
  // The byte offset in the text where line i starts; the text's size past
  // the last line.
  std::size_t Start(std::size_t i) const { return table_.Start(i); }

  // The byte offset of a position, clamped: a line past the last one gives
  // the end of the text, a character past the line's end gives the line's
  // end, and one inside a character gives that character's start.
  std::size_t Offset(Position p, Encoding e) const;
  // The position of a byte offset (clamped to the text).
  Position At(std::size_t offset, Encoding e) const;

  // The parser's lines of the text.
  const lang::SourceLines& Source() const { return source_; }

 private:
  syntax::LineTable table_;
  lang::SourceLines source_;
};

// Lines(text).Offset(p, e) without indexing every line: for one edit of a
// large text, which need only find the lines up to p.
std::size_t OffsetIn(std::string_view text, Position p, Encoding e, Bom bom = Bom::kSkipped);

// The number of code units in the encoding of the first chars characters of
// line (an invalid byte is one character, shown as one U+FFFD); clamped to
// the line.
std::int64_t Units(std::string_view line, std::int64_t chars, Encoding e);
// The byte offset in line of units code units, clamped as Lines::Offset is.
std::size_t ByteOf(std::string_view line, std::int64_t units, Encoding e);
// The number of code units of bytes, a whole run of characters.
std::int64_t UnitsOf(std::string_view bytes, Encoding e);

}  // namespace quarvel::lsp

#endif
