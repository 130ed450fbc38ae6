/*
 * Turns the outline of one source into the nested JSON array of document symbols. Symbols makes
 * one Locator for the whole answer, and Symbol walks the outline depth first, moving its strings
 * out as it goes.
 */
#include "lang/outline.h"
#include "lsp/features.h"

namespace quarvel::lsp {

using base::Json;

namespace {

// The SymbolKind of an outline entry.
int KindOf(lang::Outline::Sort s) {
  switch (s) {
    case lang::Outline::Sort::kDocument: return 5;  // Class
    case lang::Outline::Sort::kPart: return 23;     // Struct
    case lang::Outline::Sort::kList: return 18;     // Array
    case lang::Outline::Sort::kItem: return 8;      // Field
  }
  return 5;
}

Json Symbol(Locator& loc, lang::Outline& o) {
  Json s = Json::object();
  s["name"] = std::move(o.Name);
  if (!o.Detail.empty()) s["detail"] = std::move(o.Detail);
  s["kind"] = KindOf(o.Of);
  s["range"] = ToJson(loc.RangeOf(o.Whole));
  // The protocol wants selectionRange inside range, so Token has to lie within Whole.
  s["selectionRange"] = ToJson(loc.RangeOf(o.Token));
  Json children = Json::array();
  for (lang::Outline& c : o.Children) children.push_back(Symbol(loc, c));
  s["children"] = std::move(children);
  return s;
}

}  // namespace

Json Symbols(const View& v, const std::string& name) {
  Json out = Json::array();
  // A name without a source gives an empty array, not null.
  if (!v.Text(name)) return out;
  Locator loc(v);
  for (lang::Outline& o : lang::OutlineOf(v.R, name)) out.push_back(Symbol(loc, o));
  return out;
}

}  // namespace quarvel::lsp
