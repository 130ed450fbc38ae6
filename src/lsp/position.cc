/*
 * Converts between byte offsets and line and character positions, with characters counted in the
 * units of the chosen encoding. Lines answers from a table of the text's lines, while OffsetIn
 * walks the text from the front for each call. Both measure within a line through the same
 * decoding step, so they split malformed bytes alike. Positions out of range are clamped, not
 * refused.
 */
#include "lsp/position.h"

#include <algorithm>

#include "base/utf8.h"

namespace quarvel::lsp {

namespace {

// Code units of one decoded character in the encoding.
std::int64_t Width(const base::Rune& r, Encoding e) {
  // U+1F600 counts 4, 1 and 2 units in UTF-8, UTF-32 and UTF-16. An invalid rune counts 3 in UTF-8
  // whatever bytes it took, so callers must advance by r.size, not by this width.
  switch (e) {
    case Encoding::kUtf8: return r.cp == base::Rune::kInvalid ? 3 : static_cast<std::int64_t>(r.size);
    case Encoding::kUtf32: return 1;
    case Encoding::kUtf16: return r.cp != base::Rune::kInvalid && r.cp >= 0x10000 ? 2 : 1;
  }
  return 1;
}

// i must be below s.size(). ASCII skips the full decoder.
base::Rune Next(std::string_view s, std::size_t i) {
  if (static_cast<unsigned char>(s[i]) < 0x80) return base::Rune{static_cast<char32_t>(s[i]), 1};
  return base::DecodeRune(s, i);
}

}  // namespace

std::string_view Name(Encoding e) {
  switch (e) {
    case Encoding::kUtf8: return "utf-8";
    case Encoding::kUtf32: return "utf-32";
    case Encoding::kUtf16: return "utf-16";
  }
  return "utf-16";
}

namespace {

std::size_t FirstStart(std::string_view text, Bom bom) { return bom == Bom::kSkipped ? syntax::BomSize(text) : 0; }

}  // namespace

Lines::Lines(std::string_view text, Bom bom)
    : table_(text, syntax::Breaks::kAny, bom == Bom::kSkipped), source_(text) {}

std::size_t Lines::Offset(Position p, Encoding e) const {
  // Tested before the cast to unsigned below, where -1 would become a huge line and land at the
  // end of the text.
  if (p.Line < 0) return Start(0);
  if (static_cast<std::uint64_t>(p.Line) >= Count()) return table_.Text().size();
  const auto i = static_cast<std::size_t>(p.Line);
  return Start(i) + ByteOf(Line(i), p.Character, e);
}

Position Lines::At(std::size_t offset, Encoding e) const {
  offset = std::min(offset, table_.Text().size());
  const std::size_t i = table_.LineOf(offset);
  const std::size_t start = Start(i);
  // Keeps offset - start from wrapping below zero.
  if (offset < start) return Position{static_cast<std::int64_t>(i), 0};
  std::string_view line = Line(i);
  const std::size_t within = std::min(offset - start, line.size());
  return Position{static_cast<std::int64_t>(i), UnitsOf(line.substr(0, within), e)};
}

std::size_t OffsetIn(std::string_view text, Position p, Encoding e, Bom bom) {
  std::size_t start = FirstStart(text, bom);
  if (p.Line < 0) return start;
  for (std::int64_t l = 0; l < p.Line; ++l) {
    const std::size_t next = syntax::EndOfLine(text, start, syntax::Breaks::kAny).Next;
    if (next == std::string_view::npos) return text.size();  // past the last line
    start = next;
  }
  // Only this line's bytes reach ByteOf, so a character past its end stops there and cannot run
  // into the next line.
  const std::size_t end = syntax::EndOfLine(text, start, syntax::Breaks::kAny).End;
  return start + ByteOf(text.substr(start, end - start), p.Character, e);
}

std::int64_t Units(std::string_view line, std::int64_t chars, Encoding e) {
  std::int64_t units = 0;
  for (std::size_t i = 0; i < line.size() && chars > 0; --chars) {
    const base::Rune r = Next(line, i);
    units += Width(r, e);
    i += r.size;
  }
  return units;
}

// Counts down the units left: in "a😀b" as UTF-16, 3 units give byte 5, while 2 leave one unit for
// a character that needs two, so the result is its start, byte 1. Zero or negative units give 0.
std::size_t ByteOf(std::string_view line, std::int64_t units, Encoding e) {
  std::size_t i = 0;
  while (i < line.size() && units > 0) {
    const base::Rune r = Next(line, i);
    const std::int64_t w = Width(r, e);
    if (w > units) break;  // inside the character: its start
    units -= w;
    i += r.size;
  }
  return i;
}

// Undoes ByteOf at character boundaries: the 5 bytes of "a😀" give 3 units in UTF-16.
std::int64_t UnitsOf(std::string_view bytes, Encoding e) {
  std::int64_t units = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    const base::Rune r = Next(bytes, i);
    units += Width(r, e);
    i += r.size;
  }
  return units;
}

}  // namespace quarvel::lsp
