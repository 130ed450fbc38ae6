#ifndef QUARVEL_SYNTAX_SOURCE_LINE_H_
#define QUARVEL_SYNTAX_SOURCE_LINE_H_

// Within the syntax folder only: the tokenizer as Parse drives it, over a
// whole source rather than one line already cut out of it.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "syntax/syntax.h"

namespace quarvel::syntax {

// tokenizeInto for the line of bytes that goes on from bytes[i] (after its
// indentation; col is the column there) to its line feed, or to a carriage
// return right before one, or to the end. Leaves i at that line end, or
// where the line's error was found.
std::optional<Error> TokenizeSourceLine(std::string_view bytes, std::size_t& i, std::string_view name, int line,
                                        int col, std::vector<Value>& out, base::Arena& arena);

// The end of the indentation (a run of spaces) that starts at bytes[i].
std::size_t SkipSpaces(std::string_view bytes, std::size_t i);

}  // namespace quarvel::syntax

#endif
