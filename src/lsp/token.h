#ifndef QUARVEL_LSP_TOKEN_H_
#define QUARVEL_LSP_TOKEN_H_

#include <cstddef>
#include <string_view>

#include "syntax/syntax.h"

namespace quarvel::lsp {

// The byte offset of the col-th character (one-based) of line, clamped to it.
std::size_t ByteOfChar(std::string_view line, int col);

// The bytes that token t takes as written, when its first byte is from[0]:
// a word's own, a quoted text's up to and with its closing quote (escapes
// skipped), or the rest of from for one left unterminated.
std::size_t RawBytes(const syntax::Value& t, std::string_view from);

// The bytes of the token that the tokenizer reads at byte at of line, whose
// column is col (one-based) on line line_no; 0 when none starts there.
std::size_t TokenBytesAt(std::string_view line, std::size_t at, int line_no, int col);

}  // namespace quarvel::lsp

#endif
