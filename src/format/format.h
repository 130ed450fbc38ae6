#ifndef QUARVEL_FORMAT_FORMAT_H_
#define QUARVEL_FORMAT_FORMAT_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/syntax.h"

namespace quarvel::format {

// What Format gives back: the canonical text, or the syntax errors that keep
// a source from being formatted.
struct Result {
  std::string Text;                   // meaningful only when Errors is empty
  std::vector<syntax::Error> Errors;  // exactly what syntax::Parse reports, in line order
};

// The canonical layout of one source. A pure function of its bytes: no I/O,
// no state, safe to call from any thread, never throws, linear in the size
// of the input.
//
// A source with any syntax error (including inconsistent or unexpected
// indentation) is not formatted: Errors holds its errors, positioned in name
// (which must outlive them), and Text is empty. Otherwise Errors is empty and
// Text is the canonical text, which parses to the same tree (keys, values,
// kinds, nesting) with every comment kept; formatting Text again gives Text.
// The source is already canonical exactly when Text == bytes. An empty or
// blank source gives an empty Text; any other ends in one line feed.
Result Format(std::string_view bytes, std::string_view name = "");

// A unified diff ("--- NAME", "+++ NAME", hunks with three lines of
// context) that turns before into after; empty when they are equal. NAME is
// written as GNU diff writes it, so that `patch -p0` finds the file: ended
// by a tab when it holds a space, in double quotes with C escapes when it
// holds a tab, a line feed, a quote, a backslash or another control byte. Lines
// are split at line feeds; a last line without one is marked
// "\ No newline at end of file". The changes are the fewest wherever a few
// hundred edits suffice; past that the search for them is bounded, so that
// the time stays near linear in the lines whatever the texts, and the hunks
// may hold more removed and added lines than the fewest.
std::string Diff(std::string_view name, std::string_view before, std::string_view after);
// Diff with the search cut to at most steps steps (diagonals tried and lines
// compared), Diff's own bound when steps is negative. For tests.
std::string DiffWithin(std::string_view name, std::string_view before, std::string_view after, long steps);

// Tests Format's promises on one source that parses: the formatted text
// parses without errors to the same tree (keys, values, kinds, nesting),
// keeps every comment in order (without trailing blanks), and is its own
// format. Returns the first promise broken, described; nothing when all
// hold or when the source has syntax errors. For tests and fuzzing.
std::optional<std::string> Verify(std::string_view bytes);

}  // namespace quarvel::format

#endif
