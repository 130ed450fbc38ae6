#ifndef QUARVEL_CHECK_CHECK_H_
#define QUARVEL_CHECK_CHECK_H_

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "base/arena.h"
#include "diag/diagnostic.h"
#include "doc/doc.h"

namespace quarvel::check {

class Reached;

// The part of the checks that reads one document and nothing else: dates in
// order, numbered items in order, parts and unique item values listed once,
// values that name list items. Made for a run of documents right after they
// are built, while their records are in cache (a large set no longer is by
// the time it is complete); it also keeps what Run needs of each document:
// the facts a citing document reads and the references to resolve.
class Local {
 public:
  // The local checks of docs, in order.
  static Local Of(std::span<const doc::Document> docs);
  // The same with its records of the documents kept in arena, which must
  // outlive it: a large compile gives them an arena per thread, freed whole
  // once the set is checked, rather than thousands of small lists that
  // would stay resident as scattered free memory.
  static Local Of(std::span<const doc::Document> docs, base::Arena& arena);
  // How many documents it covers.
  std::size_t size() const { return ends_.size(); }

  // What the checks read of a document's top-level fields.
  struct Facts {
    const doc::Val* Published = nullptr;  // Document::Role("published")
    const doc::Val* Start = nullptr;      // Role("start")
    const doc::Val* End = nullptr;        // Role("end")
    const doc::Val* Begins = nullptr;     // Document::Start()
    std::string_view Scope;               // Document::Text("scope")
  };
  // A reference of a document and the declaration of the value holding it.
  struct RefAt {
    const doc::Ref* Ref = nullptr;
    const schema::Arg* Arg = nullptr;
  };

  // Of its document i: the facts, the findings of its tree, those of its
  // values naming items, and its references, in the order Run reads them.
  const Facts& FactsOf(std::size_t i) const { return facts_[i]; }
  std::span<const diag::Diagnostic> Tree(std::size_t i) const {
    return std::span(found_).subspan(i == 0 ? 0 : ends_[i - 1].Items, ends_[i].Tree - (i == 0 ? 0 : ends_[i - 1].Items));
  }
  std::span<const diag::Diagnostic> Items(std::size_t i) const {
    return std::span(found_).subspan(ends_[i].Tree, ends_[i].Items - ends_[i].Tree);
  }
  std::span<const RefAt> Refs(std::size_t i) const {
    const std::uint32_t begin = i == 0 ? 0 : ends_[i - 1].Refs;
    return std::span(refs_.data(), refs_.size()).subspan(begin, ends_[i].Refs - begin);
  }

 private:
  friend diag::List Run(const doc::Set& set, std::span<Local> parts, Reached* reached);
  // Per document, where its records end: its findings (those of the tree,
  // then those of its values naming items) and its references.
  struct ends {
    std::uint32_t Tree = 0, Items = 0, Refs = 0;
  };
  base::Arena own_;  // the arena when none was given
  base::Span<const Facts> facts_;
  base::Span<const ends> ends_;
  base::Span<const RefAt> refs_;
  diag::List found_;
};

// What the checks found of the references they resolved, for callers that
// report them again without resolving them anew: per document of the set,
// the references Local gathered, in tree order, each with whether it
// reaches its document and every part it names (as doc::Set::Reaches
// says). Those are all of the document's references: only values declared
// as references hold one, and Local gathers every such value. Empty until
// Run fills it.
class Reached {
 public:
  // How many documents it covers: the set's, once Run has filled it.
  std::size_t Documents() const { return starts_.empty() ? 0 : starts_.size() - 1; }
  // Document i's references, and by the same index whether each reaches;
  // both empty when Run has not filled this.
  std::span<const doc::Ref* const> Refs(std::size_t i) const {
    return i + 1 < starts_.size() ? std::span(refs_).subspan(starts_[i], starts_[i + 1] - starts_[i])
                                  : std::span<const doc::Ref* const>();
  }
  std::span<const std::uint8_t> Found(std::size_t i) const {
    return i + 1 < starts_.size() ? std::span(found_).subspan(starts_[i], starts_[i + 1] - starts_[i])
                                  : std::span<const std::uint8_t>();
  }

 private:
  friend diag::List Run(const doc::Set& set, std::span<Local> parts, Reached* reached);
  std::vector<std::uint32_t> starts_;  // per document, where its references begin; then their end
  std::vector<const doc::Ref*> refs_;
  std::vector<std::uint8_t> found_;  // 1 when the reference reaches
};

// The checks no single line can make: ids unique across documents, numbered
// items in order, parts and unique item values listed once, dates in order,
// references that reach a document of the right kind and an existing part,
// cited documents in force and applying where the citing one does, and
// values that name list items. parts hold Local::Of the set's documents,
// one run after the other in order; their findings are moved out. Returns the findings in the order found: those of ids,
// then per document those of its tree, its references and its values naming
// items. Never changes the set, which must be indexed (Set::index). Linear
// in documents, entries and references.
diag::List Run(const doc::Set& set, std::span<Local> parts);
// The same, noting in reached (unless null) what it found of each
// reference.
diag::List Run(const doc::Set& set, std::span<Local> parts, Reached* reached);
// The same, with the local checks made here.
diag::List Run(const doc::Set& set);

// Run's checks of one document at a time, for a caller that keeps each
// document's findings and makes again only those an edit can change (the
// language server's compile). Run gives, in order, every document's
// RepeatedID, then per document its Local::Tree, References and
// Local::Items.
class Across {
 public:
  // set must be indexed and outlive this; facts holds the Facts of each of
  // its documents, by index.
  Across(const doc::Set& set, std::span<const Local::Facts* const> facts);
  ~Across();
  Across(const Across&) = delete;
  Across& operator=(const Across&) = delete;

  // Appends to out the finding of document i's id being an earlier
  // document's, if it is. Reads the ids of the set and the first
  // document's position.
  void RepeatedID(std::size_t i, diag::List& out);
  // Appends to out the findings of refs (Local::Refs of document i), and
  // to cited the id each resolves to, after the default ("" for one that
  // names none). Reads of other documents only those with these ids: their
  // kinds, the names and keys of their entries, and their Facts.
  void References(std::size_t i, std::span<const Local::RefAt> refs, diag::List& out,
                  std::vector<std::string_view>& cited);

 private:
  struct impl;
  std::unique_ptr<impl> impl_;
};

}  // namespace quarvel::check

#endif
