#ifndef QUARVEL_LANG_SYMBOLS_H_
#define QUARVEL_LANG_SYMBOLS_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "compile/compile.h"
#include "lang/query.h"

namespace quarvel::lang {

// The names a writer jumps to across a compile: every document by its id
// and by its title, and each of its top-level parts (its articles) as
// "article 10". Built once per compile in time linear in the documents;
// views r, which must outlive it.
class SymbolTable {
 public:
  explicit SymbolTable(const compile::Result& r);

  struct Match {
    lang::Target Target;
    std::string_view Name;  // the id, or "article 10"
    std::string_view Container;  // a part's document id; "" for a document
    int Score = 0;          // lower is better
    Span Token;             // the declaring id or label
  };

  // The symbols that query matches, best first, at most limit of them. A
  // query matches a name (or a document's title) when its characters appear
  // in it in order, ASCII letters in any case; a name that starts with the
  // query ranks first, then one that holds it whole, then the rest, each
  // shorter names first, then in document order. An empty query matches
  // every document, and no part.
  std::vector<Match> Search(std::string_view query, std::size_t limit) const;

  std::size_t size() const { return syms_.size(); }

 private:
  struct sym {
    std::uint32_t Doc;
    const doc::Entry* Part;
    std::uint32_t Name, NameLen;    // in folded_
    std::uint32_t Title, TitleLen;  // in folded_; 0 length for parts
    std::string_view Label;         // "article 10", in labels_; "" for documents
  };
  const compile::Result& r_;
  std::unordered_map<std::string_view, const compile::Source*> sources_;
  std::vector<sym> syms_;
  std::string folded_;  // every name and title, ASCII letters lower-cased
  std::deque<std::string> labels_;
};

}  // namespace quarvel::lang

#endif
