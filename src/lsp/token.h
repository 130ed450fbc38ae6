#ifndef QUARVEL_LSP_TOKEN_H_
#define QUARVEL_LSP_TOKEN_H_

#include <cstddef>
#include <string_view>

#include "lang/lines.h"
#include "syntax/syntax.h"

namespace quarvel::lsp {

using lang::ByteOfChar;

// The bytes of the token that the tokenizer reads at byte at of line, whose
// column is col (one-based) on line line_no; 0 when none starts there.
std::size_t TokenBytesAt(std::string_view line, std::size_t at, int line_no, int col);

}  // namespace quarvel::lsp

#endif
