/*
 * Answers the features' questions about one compile: texts, findings, positions, index and symbol
 * table. The last two are kept in Derived: Updated notes which files a compile rebuilt, and the
 * next call of Index or Symbols patches just those. Updated therefore has to hear of a compile
 * before either is asked again.
 */
#include "lsp/features.h"

#include <algorithm>

namespace quarvel::lsp {

const std::string_view* View::Text(std::string_view name) const {
  for (const compile::Source& s : R.Sources)
    if (s.Name == name) return &s.Content;
  return nullptr;
}

// Without C, this returns the first run of findings for name, so those of one file have to stand
// together in R.Diagnostics. For files A A B, asking for A gives the first two; a name with none
// gives an empty span.
std::span<const diag::Diagnostic> View::FindingsOf(std::string_view name) const {
  if (C) return C->Findings(name);
  auto first = std::find_if(R.Diagnostics.begin(), R.Diagnostics.end(),
                            [&](const diag::Diagnostic& d) { return d.File == name; });
  auto last = std::find_if(first, R.Diagnostics.end(), [&](const diag::Diagnostic& d) { return d.File != name; });
  return std::span<const diag::Diagnostic>(first, last);
}

Lines View::LinesOf(std::string_view name) const {
  // A name the workspace does not hold is treated as an empty text.
  const std::string* text = W.Text(name);
  return Lines(text ? std::string_view(*text) : std::string_view(), W.IsOpen(name) ? Bom::kCharacter : Bom::kSkipped);
}

Range View::TokenAt(std::string_view name, int line, int col) const {
  return TokenRange(LinesOf(name), line, col, Enc);
}

std::size_t View::OffsetOf(std::string_view name, Position p) const { return LinesOf(name).Offset(p, Enc); }

void Derived::Updated(const compile::Incremental::Redone& last) {
  if (!last.Kept) {
    Index.reset();  // they view the compile replaced
    Symbols.reset();
    StaleIndex.clear();
    StaleSymbols.clear();
    return;
  }
  // An index not built yet needs no notes, since its first use reads the whole compile. The two
  // lists are separate because each structure catches up at its own next use.
  if (Index) StaleIndex.insert(StaleIndex.end(), last.Rebuilt.begin(), last.Rebuilt.end());
  if (Symbols) StaleSymbols.insert(StaleSymbols.end(), last.Rebuilt.begin(), last.Rebuilt.end());
}

namespace {

// Names given once each, sorted.
std::vector<std::string> Distinct(std::vector<std::string>& names) {
  // Several compiles may have noted the same file, so B A B becomes A B. The list is left empty,
  // so that no name is patched twice.
  std::vector<std::string> out = std::move(names);
  names.clear();
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace

const lang::Index& View::Index() const {
  if (!D->Index) {
    D->Index.emplace(R);
    D->StaleIndex.clear();
  } else if (!D->StaleIndex.empty()) {
    D->Index->Patch(Distinct(D->StaleIndex));
  }
  return *D->Index;
}

const lang::SymbolTable& View::Symbols() const {
  if (!D->Symbols) {
    D->Symbols.emplace(R);
    D->StaleSymbols.clear();
  } else if (!D->StaleSymbols.empty()) {
    D->Symbols->Patch(Distinct(D->StaleSymbols));
  }
  return *D->Symbols;
}

Range Locator::RangeOf(const lang::Span& s) {
  auto it = lines_.find(s.File);
  // The Lines of a file are made at its first span and serve the later ones.
  if (it == lines_.end()) it = lines_.emplace(std::string(s.File), v_.LinesOf(s.File)).first;
  return Range{it->second.At(s.Begin, v_.Enc), it->second.At(s.End, v_.Enc)};
}

base::Json Locator::Location(const lang::Span& s) {
  base::Json l = base::Json::object();
  l["uri"] = v_.W.URI(s.File);
  l["range"] = ToJson(RangeOf(s));
  return l;
}

}  // namespace quarvel::lsp
