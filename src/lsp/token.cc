#include "lsp/token.h"

#include <algorithm>
#include <vector>

#include "base/arena.h"

#include "base/utf8.h"

namespace quarvel::lsp {

std::size_t TokenBytesAt(std::string_view line, std::size_t at, int line_no, int col) {
  std::vector<syntax::Value> tokens;
  base::Arena arena(1024);
  const std::string_view rest = line.substr(std::min(at, line.size()));
  // The tokens before the line's first error are kept: a token is known
  // even when a later one is broken.
  syntax::Tokenize(rest, "", line_no, col, tokens, arena);
  if (tokens.empty() || tokens.front().Pos.Col != col) return 0;
  return tokens.front().Len;
}

}  // namespace quarvel::lsp
