#ifndef QUARVEL_SYNTAX_LINES_H_
#define QUARVEL_SYNTAX_LINES_H_

// The one place that says where the lines of a `.qvl` text start and end.
// Every reader that numbers lines (the parser, the formatter, the pages'
// highlighter, the language layer and server, the compile's scan for module
// lines) takes them from here, so that all agree on the byte order mark, CR
// LF and lone CRs.

#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

namespace quarvel::syntax {

// Which bytes end a line.
//   kLf:  a line feed, a carriage return right before it being part of the
//         line end; a lone carriage return is a byte of its line. The
//         parser's lines, by which every position quarvel reports is numbered.
//   kAny: a line feed, a carriage return with a line feed after it (one line
//         end), and a lone carriage return: the lines of the language server
//         protocol.
//   kLfOnly: a line feed, every carriage return being a byte of its line: the
//         lines of the pages' highlighted source, which shows every byte.
enum class Breaks { kLf, kAny, kLfOnly };

// The length of a leading UTF-8 byte order mark of text: 3 or 0.
inline std::size_t BomSize(std::string_view text) { return text.starts_with("\xEF\xBB\xBF") ? 3 : 0; }

// Where the line that starts at text[at] ends (End: before its line end) and
// where the line after it starts (Next; npos when it is the last line).
struct LineEnd {
  std::size_t End;
  std::size_t Next;
};
inline LineEnd EndOfLine(std::string_view text, std::size_t at, Breaks breaks) {
  if (breaks != Breaks::kAny) {
    const void* lf = at < text.size() ? std::memchr(text.data() + at, '\n', text.size() - at) : nullptr;
    if (lf == nullptr) return {text.size(), std::string_view::npos};
    const std::size_t nl = static_cast<std::size_t>(static_cast<const char*>(lf) - text.data());
    return {breaks == Breaks::kLf && nl > at && text[nl - 1] == '\r' ? nl - 1 : nl, nl + 1};
  }
  const std::size_t brk = text.find_first_of("\r\n", at);
  if (brk == std::string_view::npos) return {text.size(), std::string_view::npos};
  if (text[brk] == '\r' && brk + 1 < text.size() && text[brk + 1] == '\n') return {brk, brk + 2};
  return {brk, brk + 1};
}

// The line table of one text: the byte offset where each line starts. Made
// in one pass; answers in constant time (a line's start, end and text) or
// by binary search (the line of an offset). A text has at least one line; a
// final line end leaves an empty last line. Views the text, which must
// outlive it.
class LineTable {
 public:
  // With skip_bom, a leading byte order mark is no part of the first line
  // (as the parser reads a file); else it is the first line's first bytes.
  explicit LineTable(std::string_view text, Breaks breaks = Breaks::kLf, bool skip_bom = true);

  std::string_view Text() const { return text_; }
  std::size_t Count() const { return starts_.size(); }
  // The offset where line i (zero-based) starts; the text's size past the
  // last line.
  std::size_t Start(std::size_t i) const { return i < starts_.size() ? starts_[i] : text_.size(); }
  // The offset where line i ends, before its line end; the text's size past
  // the last line.
  std::size_t End(std::size_t i) const;
  // Line i without its line end; "" past the last line.
  std::string_view Line(std::size_t i) const { return text_.substr(Start(i), End(i) - Start(i)); }
  // The line that holds offset: the last line starting at or before it (0
  // for an offset inside a skipped mark); offsets past the text are in the
  // last line.
  std::size_t LineOf(std::size_t offset) const;

 private:
  std::string_view text_;
  std::vector<std::size_t> starts_;
  Breaks breaks_;
};

}  // namespace quarvel::syntax

#endif
