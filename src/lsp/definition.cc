/*
 * Finds what stands at a position and returns where it is declared, or null when there is no text
 * or no declaration.
 */
#include "lang/query.h"
#include "lsp/context.h"
#include "lsp/features.h"

namespace quarvel::lsp {

using base::Json;

Json Definition(const View& v, const std::string& name, Position p) {
  const std::string* text = v.W.Text(name);
  if (!text) return nullptr;
  const Place place = Locate(v.R, name, *text, v.LinesOf(name), p, v.Enc);
  const auto at = lang::Definition(v.R, place);
  if (!at) return nullptr;
  Locator loc(v);
  return loc.Location(*at);
}

}  // namespace quarvel::lsp
