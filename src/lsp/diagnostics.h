#ifndef QUARVEL_LSP_DIAGNOSTICS_H_
#define QUARVEL_LSP_DIAGNOSTICS_H_

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/json.h"
#include "compile/compile.h"
#include "diag/diagnostic.h"
#include "lsp/position.h"

namespace quarvel::lsp {

struct Range {
  Position Start;
  Position End;
};

base::Json ToJson(const Position& p);
base::Json ToJson(const Range& r);

// The range of the token that starts at a finding's line and column (both
// one-based, the column in characters) in the encoding: to the token's end
// as the tokenizer reads it, or to the end of the line where no token starts
// there. A place past the text is clamped to it.
Range TokenRange(const Lines& lines, int line, int col, Encoding e);

// The range from line:col to end_line:end_col (one-based, columns in
// characters, the end exclusive) in the encoding; an end_line of 0 gives an
// empty range at the start, and a place past the text is clamped to it.
Range CharRange(const Lines& lines, int line, int col, int end_line, int end_col, Encoding e);

// Writes the protocol diagnostic of a finding in its file: its range (from
// its position to its end), severity (error 1, warning 2, info 3), code,
// source "quarvel", message, and data: "fix" (the hint, when there is one),
// "title" (the code's title in the catalogue) and "edit" (the exact
// replacement, {range, newText}, when the finding has one).
void WriteJson(base::JsonWriter& w, const diag::Diagnostic& d, const Lines& lines, Encoding e);

// What was last published for each file, so that a compile publishes only
// the files whose lists changed.
class Publications {
 public:
  // Receives a file's name and its list as compact JSON text. Lists are
  // written as text, never held as trees: a hostile file may have a
  // million findings.
  using Send = std::function<void(std::string_view name, std::string_view diagnostics)>;

  // Calls send for every given source of r whose diagnostics differ from
  // those last sent for it (on the first call: every source with findings),
  // and with an empty list for every file last sent findings that has none
  // now or is no longer compiled. bom, when given, says how each source's
  // positions count a leading byte order mark (skipped when not given).
  void Update(const compile::Result& r, Encoding e, const Send& send,
              const std::function<Bom(std::string_view name)>& bom = {});
  // One file's findings, those of a compile that tells which files' lists
  // may have changed: calls send when they differ from those last sent for
  // it (an empty list for a file gone, or without findings, that had some).
  // text is the file's as compiled; bom as for Update.
  void Publish(std::string_view name, std::string_view text, std::span<const diag::Diagnostic> found, Encoding e,
               Bom bom, const Send& send);
  // The same with the list already written by Render.
  void Publish(std::string_view name, std::string_view list, const Send& send);
  // A file's findings as the compact JSON list Publish sends; text is the
  // file's as compiled.
  static std::string Render(std::string_view text, std::span<const diag::Diagnostic> found, Encoding e, Bom bom);

 private:
  // name → a hash of its list's JSON text as last sent; never that of "[]"
  std::unordered_map<std::string, std::size_t> last_;
};

}  // namespace quarvel::lsp

#endif
