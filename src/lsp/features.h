#ifndef QUARVEL_LSP_FEATURES_H_
#define QUARVEL_LSP_FEATURES_H_

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "compile/compile.h"
#include "compile/incremental.h"
#include "lang/query.h"
#include "lang/symbols.h"
#include "lsp/diagnostics.h"
#include "lsp/position.h"
#include "lsp/workspace.h"

namespace quarvel::lsp {

// What the language layer derives from the compile, made when first asked,
// patched when next asked after an update that kept the documents in place
// (the sources named in Stale... made again since), else dropped.
struct Derived {
  std::optional<lang::Index> Index;
  std::optional<lang::SymbolTable> Symbols;
  std::vector<std::string> StaleIndex, StaleSymbols;
  // After an update of the compile: patches to come, or both dropped.
  void Updated(const compile::Incremental::Redone& last);
};

// What the client said it supports, as the features read it.
struct ClientCaps {
  bool DocumentChanges = false;  // workspace.workspaceEdit.documentChanges
};

// What every feature reads: the latest compile of the workspace, the
// workspace for texts and URIs, and the negotiated encoding.
struct View {
  const compile::Result& R;
  const Workspace& W;
  Encoding Enc;
  Derived* D = nullptr;
  ClientCaps Caps{};
  // The compile kept between edits, whose findings R does not hold; null:
  // R's own.
  const compile::Incremental* C = nullptr;

  // The text of the compiled source name, or null when it was not compiled.
  const std::string_view* Text(std::string_view name) const;
  // The protocol's lines of the workspace's text of name ("" when none): a
  // byte order mark counts as a character in a document the editor opened.
  Lines LinesOf(std::string_view name) const;
  // The range of the token at a one-based line and column of source name.
  Range TokenAt(std::string_view name, int line, int col) const;
  // The byte offset of a protocol position in name's text.
  std::size_t OffsetOf(std::string_view name, Position p) const;
  // The findings of source name, sorted, with their ends.
  std::span<const diag::Diagnostic> FindingsOf(std::string_view name) const;
  const lang::Index& Index() const;
  const lang::SymbolTable& Symbols() const;
};

// Protocol ranges and locations of the language layer's spans, with each
// file's lines read once.
class Locator {
 public:
  explicit Locator(const View& v) : v_(v) {}
  Range RangeOf(const lang::Span& s);
  base::Json Location(const lang::Span& s);

 private:
  const View& v_;
  std::map<std::string, Lines, std::less<>> lines_;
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
// word, part labels, item ids, and unresolved wherever a value may stand.
base::Json Completion(const View& v, const std::string& name, Position p);
// Each document with its lists, parts and items as a tree.
base::Json Symbols(const View& v, const std::string& name);
// Quick fixes for the diagnostics of params.context whose fix hint names the
// text to write in place of a word.
base::Json Actions(const View& v, const std::string& name, const std::string& uri, const base::Json& params);

// Every reference to the document or part at p across the workspace; its
// declaration too when declaration is set.
base::Json References(const View& v, const std::string& name, Position p, bool declaration);
// The references and declaration at p that stand in name itself.
base::Json Highlights(const View& v, const std::string& name, Position p);
// The range and name a rename at p would change, or an error message.
std::expected<base::Json, std::string> PrepareRename(const View& v, const std::string& name, Position p);
// The workspace edit of a rename at p to to, or an error message.
std::expected<base::Json, std::string> Rename(const View& v, const std::string& name, Position p,
                                              std::string_view to);
// The documents and articles whose names match the query.
base::Json WorkspaceSymbols(const View& v, std::string_view query);
// "cited by N" on each document and part of name, with the references as
// the arguments of editor.action.showReferences.
base::Json Lenses(const View& v, const std::string& name);
// The source URLs and cited ids of name.
base::Json Links(const View& v, const std::string& name);

}  // namespace quarvel::lsp

#endif
