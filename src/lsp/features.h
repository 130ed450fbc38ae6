#ifndef QUARVEL_LSP_FEATURES_H_
#define QUARVEL_LSP_FEATURES_H_

#include <string>
#include <string_view>

#include "base/json.h"
#include "compile/compile.h"
#include "lsp/diagnostics.h"
#include "lsp/position.h"
#include "lsp/workspace.h"

namespace quarvel::lsp {

// What every feature reads: the latest compile of the workspace, the
// workspace for texts and URIs, and the negotiated encoding.
struct View {
  const compile::Result& R;
  const Workspace& W;
  Encoding Enc;

  // The text of the compiled source name, or null when it was not compiled.
  const std::string_view* Text(std::string_view name) const;
  // The range of the token at a one-based line and column of source name.
  Range TokenAt(std::string_view name, int line, int col) const;
};

// Each answers one request on the document name with the protocol's result;
// null where there is nothing to show. None fails: unknown files and
// positions out of range give null or an empty list.

// Markdown on the element of a keyword, or on the target of a reference.
base::Json Hover(const View& v, const std::string& name, Position p);
// The target document's first line or the line of the part a reference
// names; the item that an id names (a value declared with refers); a kind
// keyword's declaration in a module file of the workspace.
base::Json Definition(const View& v, const std::string& name, Position p);
// Element names at a key position, enum values, document ids after a kind
// word, and unresolved wherever a value may stand.
base::Json Completion(const View& v, const std::string& name, Position p);
// Each document with its lists, parts and items as a tree.
base::Json Symbols(const View& v, const std::string& name);
// Quick fixes for the diagnostics of params.context whose fix hint names the
// text to write in place of a word.
base::Json Actions(const View& v, const std::string& name, const std::string& uri, const base::Json& params);

}  // namespace quarvel::lsp

#endif
