#ifndef QUARVEL_LANG_QUERY_H_
#define QUARVEL_LANG_QUERY_H_

// The questions an editor asks of a compile, answered as plain records with
// byte offsets into the compiled sources: what a place names, where it is
// declared, who cites it, and how to rename it.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compile/compile.h"
#include "doc/doc.h"
#include "lang/place.h"

namespace quarvel::lang {

// A run of bytes [Begin, End) of one compiled source.
struct Span {
  std::string_view File;
  std::size_t Begin = 0;
  std::size_t End = 0;
  bool operator==(const Span&) const = default;
};

// What a question is about: a document, or one of its parts (an article, a
// fraction, any entry whose element is a part).
struct Target {
  const doc::Document* Doc = nullptr;
  const doc::Entry* Part = nullptr;  // null: the document itself
  bool operator==(const Target&) const = default;
};

// A target and the token at the place that names it.
struct Named {
  lang::Target Target;
  Span Token;          // the id or label under the cursor
  bool Declaration = false;  // on the document's own line or the part's own line
};

// The target a place names: on a reference's kind word or id, its document;
// on a part name or label of it, that part; on a document's first line, the
// document; on a part's own line, the part. nullopt elsewhere and where a
// reference reaches no document.
std::optional<Named> TargetAt(const compile::Result& r, const Place& p);

// The token that declares a target: a document's id, a part's label; src is
// the target document's source.
Span Declaration(const compile::Result& r, Target t);
Span Declaration(const compile::Source& src, Target t);

// Where a place points to: a reference's document or part, an item named by
// its id, a kind keyword's declaration in a module file; nullopt elsewhere.
// The span is that of the token that declares it.
std::optional<Span> Definition(const compile::Result& r, const Place& p);

// What a hover shows at a place, as facts for the caller to write out.
struct Facts {
  enum class Sort {
    kNone,       // nothing to show
    kElsewhere,  // a reference to a document the compile does not hold: ID
    kReference,  // a reference: Doc, and Part (the last part it reaches, or null) with its Summary
    kElement,    // a line's keyword: Element
    kOption,     // an option's name among a line's values: Option of Element
  };
  Sort Of = Sort::kNone;
  std::string Lang;  // the language of the place's document, for labels
  std::string_view ID;
  const doc::Document* Doc = nullptr;
  const doc::Entry* Part = nullptr;
  std::string_view Summary;  // "" when the part has no resolved text
  const schema::Element* Element = nullptr;
  const schema::Arg* Option = nullptr;
};
Facts HoverAt(const compile::Result& r, const Place& p);

// One reference of the set: the document it stands in and the reference.
struct Use {
  const doc::Document* From = nullptr;
  const doc::Ref* Ref = nullptr;
};

// Where each source's documents are in r.Set.Docs: [from, to), by source
// name (a source without documents is absent). Views r's names.
using DocRuns = std::unordered_map<std::string_view, std::pair<std::size_t, std::size_t>>;
DocRuns RunsOf(const compile::Result& r);
// The runs of the sources named, in document order.
std::vector<std::pair<std::size_t, std::size_t>> DocsOf(const DocRuns& runs, std::span<const std::string> names);

// Every reference of a compile by every document and part it reaches: a
// reference to article 10 fraction I of a norm reaches the norm, its article
// 10 and that fraction; a relative reference reaches what it resolves to
// through its document's default. Built once per compile, in time linear in
// the references, then patched as the compile is; views r, which must
// outlive it.
class Index {
 public:
  explicit Index(const compile::Result& r);

  // After r was updated in place keeping every document where it was, with
  // the id it had (compile::Incremental::Redone::Kept), and making again
  // only the records of the sources named: the index as one built afresh.
  // Redoes the references of those sources and of the sources whose
  // references reached their documents; all of them now and then.
  void Patch(std::span<const std::string> rebuilt);

  // The references that reach t, in document order, then tree order.
  std::vector<Use> Uses(Target t) const;
  std::size_t Count(Target t) const;
  // The compiled source of that name, or null. Hashed.
  const compile::Source* Source(std::string_view name) const;
  const compile::Result& Result() const { return r_; }

 private:
  using pair = std::pair<const void*, std::uint32_t>;  // (target, index of a use)
  // The references of documents [from, to) of ranges, in order, into uses
  // and by (sorted).
  void resolve(std::span<const std::pair<std::size_t, std::size_t>> ranges, std::vector<Use>& uses,
               std::vector<pair>& by) const;
  void build();
  static std::pair<std::size_t, std::size_t> range(const std::vector<pair>& by, const void* key);
  std::size_t doc(const Use& u) const { return static_cast<std::size_t>(u.From - r_.Set.Docs.data()); }

  const compile::Result& r_;
  std::vector<Use> uses_;  // in document order
  std::vector<pair> by_;   // sorted
  // The uses of the sources redone since the build replace theirs there:
  // those are marked dead, and these are in more_, more_by_.
  std::vector<std::uint8_t> dead_;  // by index in uses_
  std::size_t deadCount_ = 0;
  std::vector<Use> more_;
  std::vector<pair> moreBy_;
  std::vector<std::string> redone_;  // the sources whose uses are in more_, sorted
  DocRuns runs_;
  std::unordered_map<std::string_view, const compile::Source*> sources_;
};

// The token of a use that names t (its id for a document, the label of the
// part for a part; the first token of a relative reference for a document),
// or nullopt when the use does not reach t.
std::optional<Span> TokenOf(const Index& x, const Use& u, Target t);

// The places that name t: every reference reaching it, then, when
// declaration is set, the declaring token first. In file order of the set.
std::vector<Span> References(const Index& x, Target t, bool declaration);

// A replacement of the bytes of a span by a text.
struct Edit {
  Span At;
  std::string Text;
};

// The name token a rename at the place would change, with the name's text;
// or why the place cannot be renamed.
std::expected<std::pair<Span, std::string>, std::string> PrepareRename(const compile::Result& r, const Place& p);

// The edits that rename the target at the place to name everywhere: its
// declaration and every reference that names it, ordered by file, then by
// offset. Fails, with a message, on a place that cannot be renamed, on a name
// the syntax does not accept there (an id must be a non-empty text without
// control characters; a label a number or an identifier that is no part
// name) and on one that is taken (another document's id, a sibling part's
// label).
std::expected<std::vector<Edit>, std::string> Rename(const Index& x, const Place& p, std::string_view name);

// For a reference at the place whose part is missing from the document it
// names: one edit per part of that name the document has there, each
// writing its label in place of the missing one, in the document's order,
// with the part's name and label ("article 10"). Empty when the reference
// at the place misses no part.
std::vector<std::pair<Edit, std::string>> PartChoices(const compile::Result& r, const Place& p);

// A link in a source: a `source` URL, or a cited id.
struct Link {
  Span At;
  std::string URL;              // for a URL: its text
  Target To;                    // for a cited id: its document
};
// The links of the documents of source name, in order.
std::vector<Link> Links(const compile::Result& r, std::string_view name);

// The documents of a source and their parts, each with its declaring token,
// in order: where "cited by" counts are shown.
std::vector<std::pair<Target, Span>> Declared(const compile::Result& r, std::string_view name);

}  // namespace quarvel::lang

#endif
