#ifndef QUARVEL_LSP_CONTEXT_H_
#define QUARVEL_LSP_CONTEXT_H_

#include <string>
#include <string_view>

#include "compile/compile.h"
#include "lang/place.h"
#include "lsp/position.h"

namespace quarvel::lsp {

// The language layer's reading of a place, as the features use it.
using lang::Cited;
using lang::DocAt;
using lang::EntryAt;
using lang::Lang;
using lang::LineRef;
using lang::Place;
using lang::RefsOf;
using lang::RefUnder;

// lang::Locate at the protocol position p of text, read in lines (made of
// the same text).
Place Locate(const compile::Result& r, std::string name, std::string_view text, const Lines& lines, Position p,
             Encoding e);
// The same for a text the parser and the disk count alike (no byte order
// mark counted).
Place Locate(const compile::Result& r, std::string name, std::string_view text, Position p, Encoding e);

}  // namespace quarvel::lsp

#endif
