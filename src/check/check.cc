#include "base/text.h"
#include "check/check.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "base/hash.h"
#include "base/parallel.h"
#include "base/quote.h"
#include "base/utf8.h"
#include "diag/codes.h"
#include "diag/suggest.h"

namespace quarvel::check {

namespace code = diag::code;
using base::Quote;
using doc::Document;
using doc::Entry;
using doc::Span;
using doc::Val;
using schema::Shape;

namespace {

// Whether a value declared by a may hold a reference: only ref declarations
// read one. refType is TypeIndex("ref").
bool MayRefer(const schema::Arg& a, std::uint8_t refType) { return a.TypeID == refType || a.TypeID == 0; }

bool Usable(const Val* v) { return v && !v->Unresolved && v->Time().has_value(); }

// The key of a numbered item read as a decimal integer; false when it is not
// an optional sign and digits, or too long to be any position.
bool ParseKey(std::string_view s, long long* out) {
  std::size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  if (i == s.size()) return false;
  long long n = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    if (n > 1'000'000'000'000LL) return false;
    n = n * 10 + (s[i] - '0');
  }
  *out = neg ? -n : n;
  return true;
}

struct partID {
  const schema::Element* El;
  std::string_view Key;
  const Entry* Parent = nullptr;  // for the lists of parts under one parent
  bool operator==(const partID&) const = default;
};
struct partHash {
  std::size_t operator()(const partID& p) const noexcept {
    return std::hash<const void*>{}(p.El) ^ (std::hash<std::string_view>{}(p.Key) * 0x9E3779B97F4A7C15ULL) ^
           std::hash<const void*>{}(p.Parent);
  }
};

// The first line of each key among the parts of one entry or the items of
// one list, for finding repeats: an open addressing table kept from use to
// use, so that it allocates only when it is given more keys than ever before.
// A key is a tag (the part's element, or the unique arg) and two texts (the
// part's label and "", or a value's amount and unit: 10 days and 10 hours
// differ).
class firstSeen {
 public:
  // Forgets every key and makes space for n: the slots of the keys before
  // are told apart by their generation, not cleared.
  void reset(std::size_t n) {
    if (++gen_ == 0 || slots_.size() < 2 * n) {
      std::size_t size = std::max<std::size_t>(16, slots_.size());
      while (size < 2 * n) size *= 2;
      slots_.assign(size, slot{});
      gen_ = 1;
    }
  }
  // The line of the first key (tag, a, b), or 0 after recording line as the
  // first.
  int firstOrAdd(const void* tag, std::string_view a, std::string_view b, int line) {
    const std::uint64_t h =
        base::MixText(base::MixText(reinterpret_cast<std::uintptr_t>(tag) * 0x9E3779B97F4A7C15ULL, a), b);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
      slot& s = slots_[i];
      if (s.Gen != gen_) {
        s = {tag, a, b, line, gen_};
        return 0;
      }
      if (s.Tag == tag && s.A == a && s.B == b) return s.Line;
    }
  }

 private:
  struct slot {
    const void* Tag = nullptr;
    std::string_view A, B;
    int Line = 0;
    std::uint32_t Gen = 0;  // the reset it was set after; 0 for never
  };
  std::vector<slot> slots_;
  std::uint32_t gen_ = 0;
};

using facts = Local::Facts;

// A document's facts, found in one pass over its top-level fields rather than
// one per role.
facts ReadFacts(const Document& d) {
  // The first field of each role, and its first value (null when it has none).
  const std::size_t roles = schema::Roles().size() + 1;
  const Val* byRole[32] = {};
  bool found[32] = {};
  for (const Entry& c : d.Root.Children()) {
    if (c.El->Shape != Shape::kField || !c.El->Value) continue;
    const std::uint8_t r = c.El->Value->RoleID;
    if (r == 0 || r >= roles || found[r]) continue;
    found[r] = true;
    byRole[r] = c.Value();
  }
  static const std::uint8_t kPublished = schema::RoleIndex("published"), kStart = schema::RoleIndex("start"),
                            kEnd = schema::RoleIndex("end"), kScope = schema::RoleIndex("scope");
  facts f;
  f.Published = byRole[kPublished];
  f.Start = byRole[kStart];
  f.End = byRole[kEnd];
  if (f.Start && !f.Start->Unresolved)
    f.Begins = f.Start;
  else if (f.Published && !f.Published->Unresolved)
    f.Begins = f.Published;
  if (const Val* s = byRole[kScope]; s && !s->Unresolved) f.Scope = s->Text();
  return f;
}

class checker {
 public:
  // facts holds Facts of each of the set's documents, by index; neither is
  // read by local().
  checker(const doc::Set* set, std::span<const facts* const> facts) : set_(set), facts_(facts) {}

  // The checks across all documents.
  diag::List ids() {
    for (std::size_t i = 0; i < set_->Docs.size(); ++i) repeated(i, out_);
    return std::move(out_);
  }

  // The finding of document i's id, if an earlier document has it, appended
  // to to. The set's index holds the first document of each id, and notes
  // the others.
  void repeated(std::size_t i, diag::List& to) {
    const Document& d = set_->Docs[i];
    if (d.ID.empty() || !set_->Repeated(i)) return;
    const Document* first = set_->Doc(d.ID);
    if (!first || first == &d) return;
    diag::List* was = sink_;
    sink_ = &to;
    report(d.Pos, code::kDupID, fmt::format("id {} is already used at {}", Quote(d.ID), first->Pos.String()),
           "ids must be unique across all input files");
    to.back().Related = std::make_shared<const diag::Location>(
        diag::Location{std::string(first->Pos.File()), first->Pos.Line, first->Pos.Col});
    if (d.Kind != nullptr) endsAfter(d.Kind->Name);  // the line's keyword names the kind
    sink_ = was;
  }

  // The checks of d that read only d, whose facts are f. The tree is walked
  // once; the findings of dates, numbering and repeats are appended to tree,
  // those of values naming items to items, each in tree order, and d's
  // references, in tree order, to refs.
  void local(const Document& d, const facts& f, diag::List& tree, diag::List& items, std::vector<Local::RefAt>& refs) {
    main_ = sink_ = &tree;
    itemsOut_ = &items;
    refsAt_ = &refs;
    dates(d, f);
    pools(d);
    walk(d);
    main_ = sink_ = &out_;
  }

  // The checks of refs, the references of d gathered by local(), which read
  // the documents they cite; the findings are appended to to. Unless found
  // is null, found[k] is set to whether refs[k] reaches its document and
  // every part.
  void references(const Document& d, std::span<const Local::RefAt> refs, diag::List& to, std::uint8_t* found,
                  std::vector<std::string_view>* cited = nullptr) {
    sink_ = &to;
    examined_.clear();
    examinedSet_.clear();
    paths_.clear();
    for (std::size_t k = 0; k < refs.size(); ++k) {
      const Local::RefAt& at = refs[k];
      const doc::Resolution r = set_->Resolve(&d, *at.Ref);
      if (found) found[k] = r.Target != nullptr && r.Missing < 0;
      if (cited) cited->push_back(r.ID);
      // A field's element bears the name of its value's declaration.
      ref(d, at.Arg ? std::string_view(at.Arg->Name) : "", at.Arg, *at.Ref, r);
    }
    sink_ = &out_;
  }

 private:
  void report(const syntax::Pos& at, std::string_view c, std::string message, std::string fix = "") {
    sink_->push_back(diag::Diagnostic{std::string(at.File), at.Line, at.Col, std::string(c), std::move(message),
                                      std::move(fix)});
  }

  // The last finding ends on its line after text, which starts where it does.
  void endsAfter(std::string_view text) {
    diag::Diagnostic& f = sink_->back();
    f.EndLine = f.Line;
    f.EndCol = f.Col + static_cast<int>(base::CountChars(text));
  }

  const facts& factsOf(const Document& d) const { return *facts_[static_cast<std::size_t>(&d - set_->Docs.data())]; }

  void dates(const Document& d, const facts& f) {
    const Val* published = f.Published;
    const Val* start = f.Start;
    const Val* end = f.End;
    if (Usable(published) && Usable(start) && *start->Time() < *published->Time()) {
      report(d.At(start->Pos), code::kDateOrder,
             fmt::format("starts ({}) before it is published ({})", start->Text(), published->Text()));
      endsAfter(start->Text());  // a date is written as it reads
    }
    const Val* s = f.Begins;
    if (Usable(s) && Usable(end) && *end->Time() < *s->Time()) {
      report(d.At(end->Pos), code::kDateOrder, fmt::format("ends ({}) before it starts ({})", end->Text(), s->Text()));
      endsAfter(end->Text());
    }
  }

  void walk(const Document& d) {
    std::vector<const Entry*>& stack = stack_;  // kept from document to document
    stack.assign(1, &d.Root);
    while (!stack.empty()) {
      const Entry& e = *stack.back();
      stack.pop_back();
      switch (e.El->Shape) {
        case Shape::kField:
          for (const Val& v : e.Values())
            if (v.Ref()) refsAt_->push_back({v.Ref(), e.El->Value});
          break;
        case Shape::kLine:
        case Shape::kItem:
          for (bool args : {true, false}) {
            const doc::ValMap m = args ? e.Args() : e.Options();
            if (m.empty()) continue;
            const auto& decls = args ? e.El->Args : e.El->Options;
            if (std::any_of(m.begin(), m.end(), [](const auto& p) { return p.Ref() != nullptr; })) {
              for (const schema::Arg* a : decls) {
                if (!MayRefer(*a, refType_)) continue;
                if (auto it = m.find(a->Name); it != m.end() && it->Ref()) refsAt_->push_back({it->Ref(), a});
              }
            }
            sink_ = itemsOut_;
            refersItems(d, m, decls);
            sink_ = main_;
          }
          break;
        default: {
          const Span<const Entry> kids = e.Children();
          if (kids.empty()) break;
          if (e.El->Shape == Shape::kList) list(d, e, kids);
          // A part is identified by its name and key; children have distinct
          // names, so the element stands for the name.
          std::size_t parts = 0;
          for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
            parts += it->El->Shape == Shape::kPart && !it->Key().empty();
            stack.push_back(&*it);
          }
          if (parts > 1) {
            seen_.reset(parts);
            for (const Entry& c : kids) {
              if (c.El->Shape != Shape::kPart || c.Key().empty()) continue;
              if (int first = seen_.firstOrAdd(c.El, c.Key(), {}, c.Pos.Line); first > 0)
                report(d.At(c.Pos), code::kDupPart,
                       fmt::format("{} {} is already listed on line {}", c.El->Name, c.Key(), first), "merge the two");
            }
          }
        }
      }
    }
  }

  void list(const Document& d, const Entry& e, Span<const Entry> items) {
    if (e.El->Numbered) {
      long long pos = 0;
      for (const Entry& item : items) {
        ++pos;
        long long n;
        if (!ParseKey(item.Key(), &n) || n != pos) {
          report(d.At(item.Pos), code::kItemOrder, fmt::format("expected item {}, found {}", pos, item.Key()),
                 "number items 1, 2, 3… in order");
          endsAfter(item.Key());  // a numbered item's line starts with its number
        }
      }
    }
    if (!e.El->Item) return;
    for (const schema::Arg* a : e.El->Item->Args) {
      if (!a->Unique) continue;
      // A duration or quantity is its amount and its unit: 10 days and
      // 10 hours differ.
      seen_.reset(items.size());
      for (const Entry& item : items) {
        const doc::ValMap args = item.Args();
        auto it = args.find(a->Name);
        if (it == args.end() || it->Unresolved) continue;
        if (int first = seen_.firstOrAdd(a, it->Text(), it->Unit(), item.Pos.Line); first > 0)
          report(d.At(item.Pos), code::kDupID,
                 fmt::format("{} {} is already listed on line {}", a->Name, Quote(it->Text()), first));
      }
    }
  }

  // The path of ref, an entry's reference in d, found on the first one that
  // needs its path (entries do not keep theirs).
  const std::string& path(const Document& d, const doc::Ref& ref) {
    if (paths_.empty())
      for (doc::Located& l : d.Refs()) paths_.emplace(l.Ref, std::move(l.Path));
    return paths_[&ref];
  }

  // Whether t is a target not yet examined for applicability. A target is
  // found by its id, and an id names one target, so the documents stand for
  // the ids. A document cites a few others: they are looked for in turn, and
  // hashed only past a few dozen.
  bool firstExamined(const Document* t) {
    if (std::find(examined_.begin(), examined_.end(), t) != examined_.end()) return false;
    if (examined_.size() < 32) {
      examined_.push_back(t);
      return true;
    }
    return examinedSet_.insert(t).second;
  }

  // The checks of one reference of d, held by the value named name declared
  // by arg, which resolves to r. Its findings end where the reference does
  // when that is known (refEnd), else where its first word does.
  void ref(const Document& d, std::string_view name, const schema::Arg* arg, const doc::Ref& ref,
           const doc::Resolution& r) {
    const std::size_t from = sink_->size();
    refChecks(d, name, arg, ref, r);
    if (sink_->size() == from) return;
    int end = refEnd(ref);
    // Else its first word, where that is the kind it names (a view of the line).
    if (end == 0 && !ref.Kind().empty()) end = ref.Pos.Col + static_cast<int>(base::CountChars(ref.Kind()));
    if (end > 0)
      for (std::size_t i = from; i < sink_->size(); ++i) {
        (*sink_)[i].EndLine = ref.Pos.Line;
        (*sink_)[i].EndCol = end;
      }
  }

  // The column just past a reference that names parts: its words (the kind
  // or first part name, the labels) view the line it was read from, so the
  // bytes from its first word to its last label are all of it. 0 for one
  // that names no part, whose id may be a copy with its escapes resolved.
  static int refEnd(const doc::Ref& ref) {
    if (ref.Parts.empty()) return 0;
    const char* start = ref.Kind().empty() ? ref.Parts[0].Name().data() : ref.Kind().data();
    const std::string_view last = ref.Parts[ref.Parts.size() - 1].Label();
    const char* end = last.data() + last.size();
    if (start == nullptr || last.data() == nullptr || end < start) return 0;
    return ref.Pos.Col + static_cast<int>(base::CountChars(std::string_view(start, static_cast<std::size_t>(end - start))));
  }

  void refChecks(const Document& d, std::string_view name, const schema::Arg* arg, const doc::Ref& ref,
                 const doc::Resolution& r) {
    if (r.ID.empty()) {
      report(d.At(ref.Pos), code::kRefNoTarget, fmt::format("{} cites {} but names no document", path(d, ref), ref.String()),
             "name it (norm \"…\" article 12) or give the document a default with a basis field");
      return;
    }
    if (!r.Target) {
      report(d.At(ref.Pos), code::kRefDoc, fmt::format("{} is not among the input files", Quote(r.ID)),
             "add its .qvl file to the inputs, or correct the id");
      return;
    }
    const std::string& target_kind = r.Target->Kind->Name;
    if (!ref.Kind().empty() && ref.Kind() != target_kind) {
      report(d.At(ref.Pos), code::kRefKind, fmt::format("{} is a {}, not a {}", Quote(r.ID), target_kind, ref.Kind()));
      return;
    }
    if (arg && !arg->Target.empty() && arg->Target != target_kind) {
      report(d.At(ref.Pos), code::kRefKind,
             fmt::format("{} must point at a {}; {} is a {}", name, arg->Target, Quote(r.ID), target_kind));
      return;
    }
    if (r.Missing >= 0) missingPart(d, ref, r);
    if (firstExamined(r.Target)) applies(d, *r.Target, d.At(ref.Pos));
  }

  void missingPart(const Document& d, const doc::Ref& ref, const doc::Resolution& r) {
    const Entry* parent = r.Missing == 0 ? &r.Target->Root : r.Path.back();
    const doc::PartRef& want = ref.Parts[static_cast<std::size_t>(r.Missing)];
    std::string place = r.Missing == 0 ? Quote(r.ID)
                                       : fmt::format("{} {} of {}", parent->El->Name, parent->Key(), Quote(r.ID));
    report(d.At(ref.Pos), code::kRefPart, fmt::format("{} has no {} {}", place, want.Name(), want.Label()),
           partsListed(*parent, want.Name(), r.ID));
  }

  // The fix for a part missing under parent: the keys of the parts of that
  // name listed there, each once and empty ones left out. Made once per
  // parent and name.
  const std::string& partsListed(const Entry& parent, std::string_view name, std::string_view id) {
    auto [it, fresh] = listed_.try_emplace(partID{parent.El, name, &parent});
    if (!fresh) return it->second;
    std::vector<std::string_view> keys;
    std::unordered_set<std::string_view> seen;
    for (const Entry& c : parent.Children())
      if (c.El->Name == name && !c.Key().empty() && seen.insert(c.Key()).second) keys.push_back(c.Key());
    it->second = keys.empty() ? fmt::format("it lists no {} yet; add it to {}", name, id)
                              : fmt::format("{} listed there: {}", name, diag::JoinHint(keys));
    return it->second;
  }

  void applies(const Document& d, const Document& t, const syntax::Pos& at) {
    const facts& df = factsOf(d);
    const facts& tf = factsOf(t);
    const Val* ds = df.Begins;
    if (Usable(ds)) {
      const Val* ts = tf.Begins;
      if (Usable(ts) && *ts->Time() > *ds->Time())
        report(at, code::kRefNotInForce,
               fmt::format("{} starts on {}, after this document starts ({})", Quote(t.ID), ts->Text(), ds->Text()),
               "check the dates of both documents");
      const Val* te = tf.End;
      if (Usable(te) && !(*te->Time() > *ds->Time()))
        report(at, code::kRefRepealed,
               fmt::format("{} stopped applying on {}, before this document starts ({})", Quote(t.ID), te->Text(),
                           ds->Text()),
               "cite the document that replaced it");
    }
    std::string_view ts = tf.Scope, dsc = df.Scope;
    if (ts.empty() || dsc.empty()) return;
    if (dsc == ts || (dsc.size() > ts.size() && dsc.starts_with(ts) && dsc[ts.size()] == '-')) return;
    report(at, code::kScopeMismatch,
           fmt::format("{} applies in {}, but this document is in {}", Quote(t.ID), ts, dsc),
           "check that it applies where this document does");
  }

  // The ids of each top-level list of d with an id arg, by the list's name,
  // in order: what values that name an item are checked against.
  void pools(const Document& d) {
    for (std::size_t i = 0; i < poolsUsed_; ++i) {
      pool& p = pools_[i];
      p.Order.clear();
      if (!p.Set.empty()) p.Set.clear();
      p.Hint.clear();
    }
    poolsUsed_ = 0;
    for (const Entry& c : d.Root.Children()) {
      if (c.El->Shape != Shape::kList || !c.El->Item) continue;
      const schema::Arg* id = schema::ItemID(c.El);
      if (!id) continue;
      pool* p = poolOf(c.El->Name);
      if (!p) {
        if (poolsUsed_ == pools_.size()) pools_.emplace_back();
        p = &pools_[poolsUsed_++];
        p->Name = c.El->Name;
      }
      for (const Entry& item : c.Children()) {
        const doc::ValMap args = item.Args();
        auto it = args.find(id->Name);
        if (it == args.end() || it->Unresolved) continue;
        p->Order.push_back(it->Text());
      }
      if (p->Order.size() > 16) p->Set.insert(p->Order.begin(), p->Order.end());
    }
  }

  // The values of one line or item that name a list item, held in m and
  // declared by decls.
  void refersItems(const Document& d, const doc::ValMap& m, const std::vector<const schema::Arg*>& decls) {
    for (const schema::Arg* a : decls) {
      if (a->Refers.empty()) continue;
      auto it = m.find(a->Name);
      if (it == m.end() || it->Unresolved) continue;
      pool* p = poolOf(a->Refers);
      if (p && p->contains(it->Text())) continue;
      bool any = p && !p->Order.empty();
      if (any && p->Hint.empty()) p->Hint = "listed in " + a->Refers + ": " + diag::JoinHint(p->Order);
      report(d.At(it->Pos), code::kRefItem,
             fmt::format("{} {} is not an item of {}", a->Name, Quote(it->Text()), a->Refers),
             any ? p->Hint : fmt::format("the document has no {} list", a->Refers));
    }
  }

  // The ids of one list; hashed only for long lists.
  struct pool {
    std::string_view Name;  // the list's
    std::vector<std::string_view> Order;
    std::unordered_set<std::string_view> Set;  // once Order has more than 16
    std::string Hint;  // "listed in …", made on first use
    bool contains(std::string_view id) const {
      if (Order.size() <= 16) return std::find(Order.begin(), Order.end(), id) != Order.end();
      return Set.contains(id);
    }
  };
  // A document has a few lists: they are looked for in turn.
  pool* poolOf(std::string_view name) {
    for (std::size_t i = 0; i < poolsUsed_; ++i)
      if (pools_[i].Name == name) return &pools_[i];
    return nullptr;
  }

  const doc::Set* set_;
  std::span<const facts* const> facts_;
  const std::uint8_t refType_ = schema::TypeIndex("ref");
  diag::List out_;
  diag::List* itemsOut_ = &out_;  // where local() puts the item names' findings
  std::vector<Local::RefAt>* refsAt_ = nullptr;  // where local() puts the references
  diag::List* main_ = &out_;  // where the findings of the walk go
  diag::List* sink_ = &out_;  // where report puts a finding
  std::unordered_map<partID, std::string, partHash> listed_;  // partsListed's hints
  firstSeen seen_;
  std::vector<const Entry*> stack_;  // the walk's entries to visit
  std::vector<const Document*> examined_;  // the first 32 targets examined
  std::unordered_set<const Document*> examinedSet_;  // the others
  std::unordered_map<const doc::Ref*, std::string> paths_;  // path's
  std::vector<pool> pools_;  // the first poolsUsed_ are the document's
  std::size_t poolsUsed_ = 0;
};

}  // namespace

// Below this many documents, checking them on the calling thread is quicker
// than starting threads.
constexpr std::size_t kParallelDocs = 256;
constexpr std::size_t kBatchDocs = 64;

Local Local::Of(std::span<const Document> docs) {
  base::Arena arena(1024);
  Local l = Of(docs, arena);
  l.own_ = std::move(arena);  // the records stay where they are
  return l;
}

Local Local::Of(std::span<const Document> docs, base::Arena& arena) {
  Local l;
  std::vector<Facts> facts;
  std::vector<ends> ends;
  std::vector<RefAt> refs;
  facts.reserve(docs.size());
  ends.reserve(docs.size());
  checker c(nullptr, {});  // one for all: its scratch tables are kept between documents
  diag::List items;
  for (const Document& d : docs) {
    facts.push_back(ReadFacts(d));
    c.local(d, facts.back(), l.found_, items, refs);
    const auto tree = static_cast<std::uint32_t>(l.found_.size());
    l.found_.insert(l.found_.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    items.clear();
    ends.push_back({tree, static_cast<std::uint32_t>(l.found_.size()), static_cast<std::uint32_t>(refs.size())});
  }
  // Kept until the whole set is checked: no space to spare.
  l.facts_ = base::Span<const Facts>(arena.CopyOf(std::span<const Facts>(facts)), facts.size());
  l.ends_ = base::Span<const struct ends>(arena.CopyOf(std::span<const struct ends>(ends)), ends.size());
  l.refs_ = base::Span<const RefAt>(arena.CopyOf(std::span<const RefAt>(refs)), refs.size());
  l.found_.shrink_to_fit();
  return l;
}

diag::List Run(const doc::Set& set, std::span<Local> parts) { return Run(set, parts, nullptr); }

diag::List Run(const doc::Set& set, std::span<Local> parts, Reached* reached) {
  std::vector<const facts*> byDoc;  // every document's facts, by index in the set
  byDoc.reserve(set.Docs.size());
  for (const Local& p : parts)
    for (const facts& f : p.facts_) byDoc.push_back(&f);
  diag::List out = checker(&set, byDoc).ids();
  // The references of each run are checked on several threads; each
  // document's findings are then joined in document order, as if they had
  // been checked one by one.
  struct run {
    std::size_t first = 0;  // its first document's index in the set
    diag::List found;
    std::vector<std::uint32_t> ends;  // per document, the end of its findings in found
  };
  std::vector<run> done(parts.size());
  for (std::size_t p = 1; p < parts.size(); ++p) done[p].first = done[p - 1].first + parts[p - 1].size();
  // The references of all runs, one after the other: each run notes what
  // it finds in its own stretch.
  std::vector<std::size_t> refsBefore(parts.size() + 1, 0);
  for (std::size_t p = 0; p < parts.size(); ++p) refsBefore[p + 1] = refsBefore[p] + parts[p].refs_.size();
  if (reached) {
    *reached = Reached();
    reached->starts_.reserve(set.Docs.size() + 1);
    reached->refs_.reserve(refsBefore.back());
    for (const Local& l : parts) {
      const std::size_t base = reached->refs_.size();
      for (std::size_t i = 0; i < l.size(); ++i)
        reached->starts_.push_back(static_cast<std::uint32_t>(base + (i == 0 ? 0 : l.ends_[i - 1].Refs)));
      for (const Local::RefAt& at : l.refs_) reached->refs_.push_back(at.Ref);
    }
    reached->starts_.push_back(static_cast<std::uint32_t>(reached->refs_.size()));
    reached->found_.assign(reached->refs_.size(), 0);
  }
  base::ParallelFor(parts.size(), set.Docs.size() >= kParallelDocs, [&](std::size_t p) {
    const Local& l = parts[p];
    run& r = done[p];
    checker c(&set, byDoc);
    r.ends.reserve(l.size());
    for (std::size_t i = 0; i < l.size(); ++i) {
      const std::uint32_t begin = i == 0 ? 0 : l.ends_[i - 1].Refs;
      if (begin < l.ends_[i].Refs)
        c.references(set.Docs[r.first + i],
                     std::span(l.refs_.data(), l.refs_.size()).subspan(begin, l.ends_[i].Refs - begin), r.found,
                     reached ? reached->found_.data() + refsBefore[p] + begin : nullptr);
      r.ends.push_back(static_cast<std::uint32_t>(r.found.size()));
    }
  });
  std::size_t total = out.size();
  for (std::size_t p = 0; p < parts.size(); ++p) total += parts[p].found_.size() + done[p].found.size();
  out.reserve(total);
  auto move = [&](diag::List& from, std::size_t begin, std::size_t end) {
    out.insert(out.end(), std::make_move_iterator(from.begin() + static_cast<std::ptrdiff_t>(begin)),
               std::make_move_iterator(from.begin() + static_cast<std::ptrdiff_t>(end)));
  };
  for (std::size_t p = 0; p < parts.size(); ++p) {
    Local& l = parts[p];
    std::uint32_t own = 0, refs = 0;  // where the next document's findings begin
    for (std::size_t i = 0; i < l.size(); ++i) {
      const Local::ends& e = l.ends_[i];
      move(l.found_, own, e.Tree);
      move(done[p].found, refs, done[p].ends[i]);
      move(l.found_, e.Tree, e.Items);
      own = e.Items;
      refs = done[p].ends[i];
    }
  }
  return out;
}

struct Across::impl {
  const doc::Set* set;
  checker c;
};

Across::Across(const doc::Set& set, std::span<const Local::Facts* const> facts)
    : impl_(std::make_unique<impl>(impl{&set, checker(&set, facts)})) {}

Across::~Across() = default;

void Across::RepeatedID(std::size_t i, diag::List& out) { impl_->c.repeated(i, out); }

void Across::References(std::size_t i, std::span<const Local::RefAt> refs, diag::List& out,
                        std::vector<std::string_view>& cited) {
  impl_->c.references(impl_->set->Docs[i], refs, out, nullptr, &cited);
}

diag::List Run(const doc::Set& set) {
  const std::size_t n = set.Docs.size();
  const std::size_t batches = (n + kBatchDocs - 1) / kBatchDocs;
  std::vector<Local> parts(batches);
  base::ParallelFor(batches, n >= kParallelDocs, [&](std::size_t b) {
    const std::size_t first = b * kBatchDocs;
    parts[b] = Local::Of(std::span<const Document>(set.Docs).subspan(first, std::min(n, first + kBatchDocs) - first));
  });
  return Run(set, parts);
}

}  // namespace quarvel::check
