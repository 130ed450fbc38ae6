#ifndef QUARVEL_DIAG_DIAGNOSTIC_H_
#define QUARVEL_DIAG_DIAGNOSTIC_H_

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace quarvel::diag {

// "error", "warning" or "info"; always derived from a code's prefix.
using Severity = std::string_view;
inline constexpr Severity kError = "error";
inline constexpr Severity kWarning = "warning";
inline constexpr Severity kInfo = "info";

// "E_" gives error, "W_" warning, anything else info.
Severity SeverityOf(std::string_view code);

// One exact change to a finding's file: the text from Line:Col up to
// EndLine:EndCol (one-based, columns in characters, the end just past the
// last character replaced) becomes Text.
struct Edit {
  int Line = 0;
  int Col = 0;
  int EndLine = 0;
  int EndCol = 0;
  std::string Text;
};

// A place a finding names besides its own: a file and a one-based line and
// column (in characters).
struct Location {
  std::string File;
  int Line = 0;
  int Col = 0;
};

// One finding. Severity is not stored: it follows from Code. The end, the
// edit and the related place are records for tools (the language server,
// fix, reports); the text and JSON listings show none of them.
struct Diagnostic {
  std::string File;
  int Line = 0;
  int Col = 0;
  std::string Code;
  std::string Message;
  std::string Fix;  // empty: no hint
  // Where the offending token, value or line ends: its line, and the column
  // just past its last character, set by the producer that holds the token.
  // 0 where it holds only a position (compile::SetEnds says which); a
  // compile's results always have it.
  int EndLine = 0;
  int EndCol = 0;
  // The one replacement Fix names, when the program knows it exactly; null
  // for hints that describe or list choices. Shared: findings are copied.
  std::shared_ptr<const Edit> Exact = nullptr;
  // The other place the finding is about, set by the check that raises it
  // (where a repeated id was first used); null for most. Shared.
  std::shared_ptr<const Location> Related = nullptr;

  Severity severity() const { return SeverityOf(Code); }
};

using List = std::vector<Diagnostic>;

// Totals of one list by severity.
struct Counts {
  int Errors = 0;
  int Warnings = 0;
  int Infos = 0;
};
Counts Count(const List& list);

// Stable ascending sort by file, line, column, code, message (bytes).
void Sort(List& list);

// One line per diagnostic, "%-*s  %s:%d:%d  %s\n" with every code padded to
// the longest, and "%-*s  fix: %s\n" under it when there is a fix; control
// characters in the texts shown as base::AppendShown shows them.
void WriteText(std::ostream& out, const List& list);

// JSON records: members file, line, col, severity, code, message, fix (left
// out when empty); counts as errors, warnings, infos.
base::Json ToJson(const Diagnostic& d);
base::Json ToJson(const List& list);  // "[]" when empty
base::Json ToJson(const Counts& c);
// The same records written in place, without building them.
void WriteJson(base::JsonWriter& w, const Diagnostic& d);
void WriteJson(base::JsonWriter& w, const List& list);
void WriteJson(base::JsonWriter& w, const Counts& c);

}  // namespace quarvel::diag

#endif
