#ifndef QUARVEL_DOC_BUILDER_H_
#define QUARVEL_DOC_BUILDER_H_

// The builder's working state, shared by the line walker (build.cc) and the
// value parser (value.cc). Internal to the doc subsystem.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "diag/diagnostic.h"
#include "doc/doc.h"
#include "profile/profile.h"
#include "schema/schema.h"
#include "syntax/syntax.h"

namespace quarvel::doc {

// The children of one container seen so far, each with the line of its
// first occurrence. Kinds and blocks declare a handful of children: they are
// kept in a short array, and in a hash map only past that, so that no
// container needs a heap allocation for them. A mask of one bit per element
// (by its address) answers most lookups of an element not yet seen without
// comparing any; the array is searched from the back, where a repeated line's
// element usually is.
class seenLines {
 public:
  // The first line recorded for el, or 0 after recording line as its first.
  int firstOrAdd(const schema::Element* el, int line) {
    const std::uint64_t bit = bitOf(el);
    if (mask_ & bit) {
      for (std::size_t i = n_; i-- > 0;)
        if (small_[i].El == el) return small_[i].Line;
      if (n_ == kSmall)
        if (auto it = more_.find(el); it != more_.end()) return it->second;
    }
    mask_ |= bit;
    if (n_ < kSmall)
      small_[n_++] = {el, line};
    else
      more_.emplace(el, line);
    return 0;
  }
  // Whether el was recorded. The array is looked at first where hint says,
  // and hint is moved past el when found there or later: for asking about
  // elements in about the order they were recorded.
  bool contains(const schema::Element* el, std::size_t& hint) const {
    if (!(mask_ & bitOf(el))) return false;
    if (hint < n_ && small_[hint].El == el) {
      ++hint;
      return true;
    }
    for (std::size_t i = 0; i < n_; ++i)
      if (small_[i].El == el) {
        hint = i + 1;
        return true;
      }
    return n_ == kSmall && more_.contains(el);
  }

 private:
  static std::uint64_t bitOf(const schema::Element* el) {
    return std::uint64_t{1} << ((reinterpret_cast<std::uintptr_t>(el) * 0x9E3779B97F4A7C15ULL) >> 58);
  }
  static constexpr std::size_t kSmall = 24;
  struct slot {
    const schema::Element* El;
    int Line;
  };
  std::uint64_t mask_ = 0;
  slot small_[kSmall];  // the first n_ are set
  std::size_t n_ = 0;
  std::unordered_map<const schema::Element*, int> more_;
};

// The id named by the document's first basis field, or "".
std::string_view BasisID(const Document& d);

class builder {
 public:
  builder(const schema::Registry& registry, const profile::Registry& profiles)
      : registry_(registry), profiles_(profiles) {}

  void file(const syntax::File& f);
  Set& set() { return set_; }
  diag::List& diagnostics() { return diags_; }

  // What reading one value gives: the value, the index of the first token
  // after it, and whether reading the line may go on.
  struct Read {
    Val val;
    std::size_t next = 0;
    bool ok = true;
  };
  Read value(const schema::Arg& decl, std::span<const syntax::Value> tokens, std::size_t index,
             const schema::Element* element);

 private:
  Read ref(const schema::Arg& decl, std::span<const syntax::Value> tokens, std::size_t index,
           const schema::Element* element);
  void region(const profile::Profile& p, const syntax::Value& token);

  // A document's root, block, list or part whose nested lines are being read.
  // Its entry is in place (in the arena, or the document's root); its
  // children are written into space for one per nested line. Nothing in it
  // is allocated unless a message needs it: its path is made on first use.
  struct container {
    container(Entry* e, Entry* k, const syntax::Node* n, std::string_view s)
        : entry(e), kids(k), node(n), subject(s) {}
    Entry* entry;
    Entry* kids;
    std::size_t count = 0;  // children written
    const syntax::Node* node;
    std::string_view subject;  // how messages name it; views the schema or the builder
    std::string path;          // the entry's path, once havePath
    bool havePath = false;
    std::size_t next = 0;  // the next of node's children to read
    std::size_t hint = 0;  // the index in the element's children where the next line's is looked for first
    seenLines seen;        // every child present, with the line of its first occurrence
    // The index in the set's pending parts of the entry's, Set::kOnRoot for
    // a root, or kUnreached for an entry no reference can reach.
    std::size_t part = kUnreached;
  };
  static constexpr std::size_t kUnreached = Set::kOnRoot - 1;

  void document(const syntax::Node& node, const schema::Element* kind);
  void children(Entry& root, const syntax::Node& node);
  // The path of stack_[k]'s entry, made on first use.
  const std::string& pathOf(std::size_t k);
  const schema::Element* accept(container& f, const syntax::Node& line);
  void missing(const container& f);
  void entry(Entry& e, const schema::Element* el, const syntax::Node& node);
  void refuseNested(const syntax::Node& node);
  void fieldValues(Entry& e, const syntax::Node& node);
  void argsAndOptions(Entry& e, const syntax::Node& node);
  // Reads a line's args and options into args_ and options_, stopping at
  // the first that does not fit; complete_ tells whether it read them all.
  void readArgsAndOptions(const Entry& e, const syntax::Node& node);
  // Whether any of e's values is written as unresolved: the rare case.
  static bool HasUnresolved(const Entry& e);
  // Reports e's unresolved values and keeps them as pending.
  void unresolved(const Entry& e, const std::string& parent_path);

  // Where p is, sharing the current file's name record.
  Where at(const syntax::Pos& p);
  // The token's text: a view into the parsed bytes where it stands there
  // unchanged, else a copy in the arena.
  std::string_view text(const syntax::Value& tok);
  // args_ and options_ (each sorted by name) copied into the arena as e's.
  void keep(Entry& e);

  void report(const syntax::Pos& at, std::string_view code, std::string message, std::string fix = "");
  // A finding about one token: it starts and ends where the token does.
  void report(const syntax::Value& tok, std::string_view code, std::string message, std::string fix = "");
  // The last finding reported ends where tok ends; with exact, its fix is
  // to write exact in place of tok's first bytes (all of them by default).
  void endsAt(const syntax::Value& tok);
  void replace(const syntax::Value& tok, std::string exact, std::size_t bytes = std::string_view::npos);
  const std::vector<std::string>& kindNames();
  // The fix hint for a word that names no kind (container null) or no
  // child of container, and the name it suggests ("" for none): made once
  // per distinct word and container.
  struct hint {
    std::string text;
    std::string suggestion;
  };
  const hint& unknownHint(const schema::Element* container, std::string_view word);
  // "known kinds: " and the kind names (at most diag::kHintNames of them).
  const std::string& knownKinds();

  const schema::Registry& registry_;
  const profile::Registry& profiles_;
  Set set_;
  diag::List diags_;
  std::string currentID_;
  std::string subject_;  // the current document's kind and id, as messages name it
  std::vector<container> stack_;  // children's open containers, kept for their capacity
  const std::string_view* file_ = nullptr;  // the current file's name record
  std::vector<Val> values_;                 // scratch: one field's values
  std::vector<Val> args_, options_;  // scratch: one line's, each sorted by name
  bool complete_ = false;
  std::vector<PartRef> parts_;  // scratch: one reference's
  std::vector<std::string> kindNames_;
  bool haveKindNames_ = false;
  std::string knownKinds_;
  std::unordered_map<std::string, hint> hints_;  // container's address and word → hint
};

}  // namespace quarvel::doc

#endif
