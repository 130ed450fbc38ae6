#include "lsp/features.h"

namespace quarvel::lsp {

const std::string_view* View::Text(std::string_view name) const {
  for (const compile::Source& s : R.Sources)
    if (s.Name == name) return &s.Content;
  return nullptr;
}

Range View::TokenAt(std::string_view name, int line, int col) const {
  const std::string_view* text = Text(name);
  const Lines lines(text ? *text : std::string_view());
  return TokenRange(lines, line, col, Enc);
}

}  // namespace quarvel::lsp
