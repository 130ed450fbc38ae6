#ifndef QUARVEL_LANG_OUTLINE_H_
#define QUARVEL_LANG_OUTLINE_H_

#include <string>
#include <string_view>
#include <vector>

#include "compile/compile.h"
#include "lang/query.h"

namespace quarvel::lang {

// One entry of a source's outline: a document, or a part, list or item of
// it, with what it holds that the outline shows (blocks and fields are
// looked through).
struct Outline {
  enum class Sort { kDocument, kPart, kList, kItem };
  std::string Name;    // an id, "article 10", a list's name, an item's key and id; never ""
  std::string Detail;  // a document's title; "" otherwise
  Sort Of = Sort::kDocument;
  Span Token;  // the line's first token
  Span Whole;  // from the line's start to the end of the last line under it
  std::vector<Outline> Children;
};

// The outline of the documents of source name, in order.
std::vector<Outline> OutlineOf(const compile::Result& r, std::string_view name);

}  // namespace quarvel::lang

#endif
