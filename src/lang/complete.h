#ifndef QUARVEL_LANG_COMPLETE_H_
#define QUARVEL_LANG_COMPLETE_H_

#include <cstddef>
#include <string>
#include <vector>

#include "compile/compile.h"
#include "lang/place.h"

namespace quarvel::lang {

// One thing that may be written at a place.
struct Candidate {
  enum class Sort { kKind, kField, kBlock, kItem, kOption, kKeyword, kReference, kEnumValue, kPart, kItemID };
  std::string Label;
  Sort Of = Sort::kKeyword;
  std::string Detail;  // "" when none
  std::string Insert;  // the text written; Label when empty
};

// What may be written at a place, and the bytes it replaces: the word being
// typed there, quotes included (also a quoted text not yet closed), or
// nothing at the cursor.
struct Completions {
  std::size_t Begin = 0;  // byte offsets in the place's text
  std::size_t End = 0;
  std::vector<Candidate> Items;  // no label twice
};

// Element names at a key position; enum values; document ids after a kind
// word; part labels after a part name in a reference (the parts the cited
// document has there); item ids after an arg or option that names one (a
// case's id after case); and unresolved wherever a value may stand. Nothing
// inside a comment or inside a quoted text with a blank before the cursor.
Completions Complete(const compile::Result& r, const Place& p);

}  // namespace quarvel::lang

#endif
