/*
 * Turns a protocol position into the byte offset that lang::Locate takes, using the caller's line
 * table or one made from the text.
 */
#include "lsp/context.h"

namespace quarvel::lsp {

Place Locate(const compile::Result& r, std::string name, std::string_view text, const Lines& lines, Position p,
             Encoding e) {
  return lang::Locate(r, std::move(name), text, lines.Offset(p, e));
}

Place Locate(const compile::Result& r, std::string name, std::string_view text, Position p, Encoding e) {
  return Locate(r, std::move(name), text, Lines(text), p, e);
}

}  // namespace quarvel::lsp
