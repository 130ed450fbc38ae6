#include "lsp/token.h"

#include <algorithm>
#include <vector>

#include "base/utf8.h"

namespace quarvel::lsp {

std::size_t ByteOfChar(std::string_view line, int col) {
  std::size_t i = 0;
  for (int c = 1; c < col && i < line.size(); ++c) i += base::DecodeRune(line, i).size;
  return i;
}

std::size_t RawBytes(const syntax::Value& t, std::string_view from) {
  if (t.Kind != syntax::Kind::kString) return std::min(t.Text.size(), from.size());
  std::size_t i = 1;
  while (i < from.size() && from[i] != '"') i += from[i] == '\\' && i + 1 < from.size() ? 2 : 1;
  return std::min(from.size(), i + 1);
}

std::size_t TokenBytesAt(std::string_view line, std::size_t at, int line_no, int col) {
  std::vector<syntax::Value> tokens;
  const std::string_view rest = line.substr(std::min(at, line.size()));
  // The tokens before the line's first error are kept: a token is known
  // even when a later one is broken.
  syntax::tokenizeInto(rest, "", line_no, col, tokens);
  if (tokens.empty() || tokens.front().Pos.Col != col) return 0;
  return RawBytes(tokens.front(), rest);
}

}  // namespace quarvel::lsp
