/*
 * Tests words against the date, number and identifier patterns, names the kinds of value, and
 * splits one line into values. Reading the line is left to scan::TokenizeLine. Tokenize only
 * empties its outputs and gives it a start index and a place to put the values.
 */
#include <fmt/format.h>

#include "base/quote.h"
#include "base/utf8.h"
#include "syntax/source_line.h"
#include "syntax/syntax.h"

namespace quarvel::syntax {

bool IsDate(std::string_view w) { return scan::Date(w); }

bool IsNumber(std::string_view w) { return scan::Number(w); }

// A leading digit is allowed, so "007" and "2024-01-31" pass too: a caller that tells kinds apart
// must test dates and numbers first. "-3.5" fails at its first byte.
bool IsIdent(std::string_view w) {
  if (w.empty()) return false;
  for (std::size_t i = 0; i < w.size();) {
    const auto b = static_cast<unsigned char>(w[i]);
    if (b < 0x80) {  // ASCII: letters, digits, "_" anywhere; "-", ".", "/", ":" after the first
      bool ok = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_' ||
                (i > 0 && (b == '-' || b == '.' || b == '/' || b == ':'));
      if (!ok) return false;
      ++i;
      continue;
    }
    base::Rune r = base::DecodeRune(w, i);
    bool ok = r.cp == '_' || base::IsLetter(r.cp) || base::IsNumber(r.cp) ||
              (i > 0 && (r.cp == '-' || r.cp == '.' || r.cp == '/' || r.cp == ':'));
    if (!ok) return false;
    i += r.size;
  }
  return true;
}

// The word must also end where the match does: at the end of rest, or before a byte that ends a
// word or line.
bool StartsWithWord(std::string_view rest, std::string_view word) {
  if (!rest.starts_with(word)) return false;
  if (rest.size() == word.size()) return true;
  const std::uint8_t k = scan::kByteClass[scan::At(rest, word.size())];
  return (k & scan::kEnd) || ((k & scan::kLineEnd) && scan::LineEndAt<true>(rest, word.size()));
}

std::string_view KindName(Kind k) {
  switch (k) {
    case Kind::kIdent: return "identifier";
    case Kind::kString: return "string";
    case Kind::kNumber: return "number";
    case Kind::kDate: return "date";
  }
  return "value";
}

std::string Pos::String() const { return fmt::format("{}:{}:{}", File, Line, Col); }

std::optional<Error> Tokenize(std::string_view rest, std::string_view name, int line, int col,
                                  std::vector<Value>& out, base::Arena& arena, std::string_view* comment) {
  // Values of an earlier call are dropped, so one vector can serve line after line.
  out.clear();
  if (comment) *comment = {};
  std::size_t i = 0;
  scan::VectorOut to{out};
  return scan::TokenizeLine<false>(rest, i, name, line, col, to, arena, comment);
}

}  // namespace quarvel::syntax
