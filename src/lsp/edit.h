#ifndef QUARVEL_LSP_EDIT_H_
#define QUARVEL_LSP_EDIT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lsp/position.h"

namespace quarvel::lsp {

// An editor's text taking a run of range changes, each given in the
// positions of the text that the changes before it left, as a didChange's
// contentChanges are. Each change gives the text that
//   from = OffsetIn(text, start, e, Bom::kCharacter);
//   to = max(from, OffsetIn(text, end, e, Bom::kCharacter));
//   text.replace(from, to - from, with);
// gives, but the text is held with a gap at the last change and a position
// is found from there: changes that move through the text in one direction
// (as multi-cursor edits and replace-all come, last first) cost the
// distance between them plus their texts, not a scan of the whole text each.
class EditBuffer {
 public:
  EditBuffer(std::string text, Encoding e);

  void Replace(Position start, Position end, std::string_view with);
  // The text; the buffer is left empty.
  std::string Take();

 private:
  std::size_t size() const { return buf_.size() - (ge_ - gs_); }
  // The byte after the gap, or -1 at the end.
  int after() const { return ge_ < buf_.size() ? static_cast<unsigned char>(buf_[ge_]) : -1; }
  int before() const { return gs_ > 0 ? static_cast<unsigned char>(buf_[gs_ - 1]) : -1; }
  // The line of the gap: the line breaks that end before it.
  std::int64_t line() const { return breaks_ + (before() == '\r' && after() != '\n' ? 1 : 0); }
  bool atLineStart() const { return gs_ == 0 || before() == '\n' || (before() == '\r' && after() != '\n'); }
  bool atLineEnd() const { return after() == -1 || after() == '\r' || after() == '\n'; }
  // Moves the gap one byte, keeping breaks_.
  void forward();
  void backward();
  void push(char c);  // c before the gap
  void pop();         // drops the byte before the gap
  // Moves the gap to where OffsetIn puts p.
  void moveTo(Position p);

  std::string buf_;
  std::size_t gs_ = 0, ge_ = 0;  // the gap: [gs_, ge_)
  // Line breaks wholly before the gap, leaving out a CR just before it
  // (which a LF after it may yet join).
  std::int64_t breaks_ = 0;
  // The code units from the gap's line start to the gap, when col_ >= 0.
  std::int64_t col_ = 0;
  Encoding enc_;
};

}  // namespace quarvel::lsp

#endif
