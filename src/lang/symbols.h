#ifndef QUARVEL_LANG_SYMBOLS_H_
#define QUARVEL_LANG_SYMBOLS_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "compile/compile.h"
#include "lang/query.h"

namespace quarvel::lang {

// The names a writer jumps to across a compile: every document by its id
// and by its title, and each of its top-level parts (its articles) as
// "article 10". Built once per compile in time linear in the documents,
// then patched as the compile is; views r, which must outlive it.
class SymbolTable {
 public:
  explicit SymbolTable(const compile::Result& r);

  // After r was updated in place keeping every document where it was, with
  // the id it had (compile::Incremental::Redone::Kept), and making again
  // only the records of the sources named: the table as one built afresh.
  void Patch(std::span<const std::string> rebuilt);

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

  std::size_t size() const { return syms_.size() - dead_; }

 private:
  struct sym {
    std::uint32_t Doc;
    const doc::Entry* Part;
    std::uint32_t Name, NameLen;    // in folded_
    std::uint32_t Title, TitleLen;  // in folded_; 0 length for parts
    std::string_view Label;         // "article 10", in labels_; "" for documents
    std::uint32_t Seq;              // 0 for a document, then its parts' in order
    bool Dead;                      // replaced by a patch
  };
  // Adds the symbols of document i at the end.
  void add(std::size_t i);
  void build();
  const compile::Result& r_;
  std::unordered_map<std::string_view, const compile::Source*> sources_;
  std::vector<sym> syms_;
  std::string folded_;  // every name and title, ASCII letters lower-cased
  std::deque<std::string> labels_;
  // Per document, its symbols: [first, first + count) of syms_.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> at_;
  std::size_t dead_ = 0;
  DocRuns runs_;
};

}  // namespace quarvel::lang

#endif
