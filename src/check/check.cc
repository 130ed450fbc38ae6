#include "base/text.h"
#include "check/check.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "base/parallel.h"
#include "base/quote.h"
#include "diag/codes.h"

namespace quarvel::check {

namespace code = diag::code;
using base::Quote;
using doc::Document;
using doc::Entry;
using doc::Val;
using schema::Shape;

namespace {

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

struct amount {
  std::string_view Text, Unit;
  bool operator==(const amount&) const = default;
};
struct amountHash {
  std::size_t operator()(const amount& a) const noexcept {
    return std::hash<std::string_view>{}(a.Text) ^ (std::hash<std::string_view>{}(a.Unit) * 0x9E3779B97F4A7C15ULL);
  }
};

// The parts of one entry by element and key, for finding repeats: an open
// addressing table kept from entry to entry, so that it allocates only when
// an entry has more parts than any before.
class partSeen {
 public:
  // Clears the table and sizes it for n parts.
  void reset(std::size_t n) {
    std::size_t size = 16;
    while (size < 2 * n) size *= 2;
    slots_.assign(size, slot{});
  }
  // The line of the first part with el and key, or 0 after recording line
  // as the first.
  int firstOrAdd(const schema::Element* el, std::string_view key, int line) {
    std::uint64_t h = 0xCBF29CE484222325ULL ^ (reinterpret_cast<std::uintptr_t>(el) * 0x9E3779B97F4A7C15ULL);
    for (char c : key) {
      h ^= static_cast<unsigned char>(c);
      h *= 0x100000001B3ULL;
    }
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = (h ^ (h >> 29)) & mask;; i = (i + 1) & mask) {
      slot& s = slots_[i];
      if (!s.El) {
        s = {el, key, line};
        return 0;
      }
      if (s.El == el && s.Key == key) return s.Line;
    }
  }

 private:
  struct slot {
    const schema::Element* El = nullptr;
    std::string_view Key;
    int Line = 0;
  };
  std::vector<slot> slots_;
};

class checker {
 public:
  explicit checker(const doc::Set& set) : set_(set) {}

  // The checks across all documents.
  diag::List ids() {
    // The set's index holds the first document of each id.
    for (const Document& d : set_.Docs) {
      if (d.ID.empty()) continue;
      const Document* first = set_.Doc(d.ID);
      if (first && first != &d)
        report(d.Pos, code::kDupID, fmt::format("id {} is already used at {}", Quote(d.ID), first->Pos.String()),
               "ids must be unique across all input files");
    }
    return std::move(out_);
  }

  // The checks of one document, which only read the others.
  diag::List document(const Document& d) {
    out_.clear();
    dates(d);
    walk(d);
    refs(d);
    refersItems(d);
    return std::move(out_);
  }

 private:
  void report(const syntax::Pos& at, std::string_view c, std::string message, std::string fix = "") {
    out_.push_back(diag::Diagnostic{std::string(at.File), at.Line, at.Col, std::string(c), std::move(message),
                                    std::move(fix)});
  }

  void dates(const Document& d) {
    const Val* published = d.Role("published");
    const Val* start = d.Role("start");
    const Val* end = d.Role("end");
    if (Usable(published) && Usable(start) && *start->Time() < *published->Time())
      report(d.At(start->Pos), code::kDateOrder,
             fmt::format("starts ({}) before it is published ({})", start->Text(), published->Text()));
    const Val* s = d.Start();
    if (Usable(s) && Usable(end) && *end->Time() < *s->Time())
      report(d.At(end->Pos), code::kDateOrder, fmt::format("ends ({}) before it starts ({})", end->Text(), s->Text()));
  }

  void walk(const Document& d) {
    std::vector<const Entry*>& stack = stack_;  // kept from document to document
    stack.assign(1, &d.Root);
    while (!stack.empty()) {
      const Entry& e = *stack.back();
      stack.pop_back();
      if (e.El->Shape == Shape::kList) list(d, e);
      // A part is identified by its name and key; children have distinct
      // names, so the element stands for the name.
      std::size_t parts = 0;
      for (const Entry& c : e.Children()) parts += c.El->Shape == Shape::kPart && !c.Key().empty();
      if (parts > 1) {
        seen_.reset(parts);
        for (const Entry& c : e.Children()) {
          if (c.El->Shape != Shape::kPart || c.Key().empty()) continue;
          if (int first = seen_.firstOrAdd(c.El, c.Key(), c.Pos.Line); first > 0)
            report(d.At(c.Pos), code::kDupPart,
                   fmt::format("{} {} is already listed on line {}", c.El->Name, c.Key(), first), "merge the two");
        }
      }
      for (auto it = e.Children().rbegin(); it != e.Children().rend(); ++it) stack.push_back(&*it);
    }
  }

  void list(const Document& d, const Entry& e) {
    if (e.El->Numbered) {
      long long pos = 0;
      for (const Entry& item : e.Children()) {
        ++pos;
        long long n;
        if (!ParseKey(item.Key(), &n) || n != pos)
          report(d.At(item.Pos), code::kItemOrder, fmt::format("expected item {}, found {}", pos, item.Key()),
                 "number items 1, 2, 3… in order");
      }
    }
    if (!e.El->Item) return;
    for (const schema::Arg* a : e.El->Item->Args) {
      if (!a->Unique) continue;
      // A duration or quantity is its amount and its unit: 10 days and
      // 10 hours differ.
      std::unordered_map<amount, int, amountHash> seen;
      for (const Entry& item : e.Children()) {
        auto it = item.Args().find(a->Name);
        if (it == item.Args().end() || it->Unresolved) continue;
        auto [at, fresh] = seen.emplace(amount{it->Text(), it->Unit()}, item.Pos.Line);
        if (!fresh)
          report(d.At(item.Pos), code::kDupID,
                 fmt::format("{} {} is already listed on line {}", a->Name, Quote(it->Text()), at->second));
      }
    }
  }

  void refs(const Document& d) {
    // Targets already examined for applicability. A target is found by its
    // id, and an id names one target, so the documents stand for the ids.
    // A document cites a few others: they are looked for in turn, and hashed
    // only past a few dozen.
    examined_.clear();
    examinedSet_.clear();
    auto firstExamined = [&](const Document* t) {
      if (examined_.size() < 32) {
        if (std::find(examined_.begin(), examined_.end(), t) != examined_.end()) return false;
        examined_.push_back(t);
        return true;
      }
      if (std::find(examined_.begin(), examined_.end(), t) != examined_.end()) return false;
      return examinedSet_.insert(t).second;
    };
    // The paths of the document's references, found on the first one that
    // needs its path (entries do not keep theirs).
    std::unordered_map<const doc::Ref*, std::string> paths;
    auto path = [&](const doc::Ref& ref) -> const std::string& {
      if (paths.empty())
        for (doc::Located& l : d.Refs()) paths.emplace(l.Ref, std::move(l.Path));
      return paths[&ref];
    };
    d.EachRef([&](const Entry&, std::string_view name, const schema::Arg* arg, const doc::Ref& ref) {
      doc::Resolution r = set_.Resolve(&d, ref);
      if (r.ID.empty()) {
        report(d.At(ref.Pos), code::kRefNoTarget, fmt::format("{} cites {} but names no document", path(ref), ref.String()),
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
    });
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
                              : fmt::format("{} listed there: {}", name, base::JoinHint(keys));
    return it->second;
  }

  void applies(const Document& d, const Document& t, const syntax::Pos& at) {
    const Val* ds = d.Start();
    if (Usable(ds)) {
      const Val* ts = t.Start();
      if (Usable(ts) && *ts->Time() > *ds->Time())
        report(at, code::kRefNotInForce,
               fmt::format("{} starts on {}, after this document starts ({})", Quote(t.ID), ts->Text(), ds->Text()),
               "check the dates of both documents");
      const Val* te = t.Role("end");
      if (Usable(te) && !(*te->Time() > *ds->Time()))
        report(at, code::kRefRepealed,
               fmt::format("{} stopped applying on {}, before this document starts ({})", Quote(t.ID), te->Text(),
                           ds->Text()),
               "cite the document that replaced it");
    }
    std::string_view ts = t.Text("scope"), dsc = d.Text("scope");
    if (ts.empty() || dsc.empty()) return;
    if (dsc == ts || (dsc.size() > ts.size() && dsc.starts_with(ts) && dsc[ts.size()] == '-')) return;
    report(at, code::kScopeMismatch,
           fmt::format("{} applies in {}, but this document is in {}", Quote(t.ID), ts, dsc),
           "check that it applies where this document does");
  }

  void refersItems(const Document& d) {
    // The ids of each list in order; hashed only for long lists.
    struct Ids {
      std::vector<std::string_view> order;
      std::unordered_set<std::string_view> set;  // once order has more than 16
      std::string hint;  // "listed in …", made on first use
      bool contains(std::string_view id) const {
        if (order.size() <= 16) return std::find(order.begin(), order.end(), id) != order.end();
        return set.contains(id);
      }
    };
    std::unordered_map<std::string_view, Ids> ids;
    for (const Entry& c : d.Root.Children()) {
      if (c.El->Shape != Shape::kList || !c.El->Item) continue;
      const schema::Arg* id = schema::ItemID(c.El);
      if (!id) continue;
      Ids& pool = ids[c.El->Name];
      for (const Entry& item : c.Children()) {
        auto it = item.Args().find(id->Name);
        if (it == item.Args().end() || it->Unresolved) continue;
        pool.order.push_back(it->Text());
      }
      if (pool.order.size() > 16) pool.set.insert(pool.order.begin(), pool.order.end());
    }
    std::vector<const Entry*>& stack = stack_;  // kept from document to document
    stack.assign(1, &d.Root);
    while (!stack.empty()) {
      const Entry& e = *stack.back();
      stack.pop_back();
      if (e.El->Shape == Shape::kLine || e.El->Shape == Shape::kItem) {
        for (bool args : {true, false}) {
          const doc::ValMap held = args ? e.Args() : e.Options();
          const doc::ValMap* m = &held;
          const auto& decls = args ? e.El->Args : e.El->Options;
          for (const schema::Arg* a : decls) {
            if (a->Refers.empty()) continue;
            auto it = m->find(a->Name);
            if (it == m->end() || it->Unresolved) continue;
            auto pool = ids.find(a->Refers);
            if (pool != ids.end() && pool->second.contains(it->Text())) continue;
            bool any = pool != ids.end() && !pool->second.order.empty();
            if (any && pool->second.hint.empty())
              pool->second.hint = "listed in " + a->Refers + ": " + base::JoinHint(pool->second.order);
            report(d.At(it->Pos), code::kRefItem,
                   fmt::format("{} {} is not an item of {}", a->Name, Quote(it->Text()), a->Refers),
                   any ? pool->second.hint : fmt::format("the document has no {} list", a->Refers));
          }
        }
      }
      for (auto it = e.Children().rbegin(); it != e.Children().rend(); ++it) stack.push_back(&*it);
    }
  }

  const doc::Set& set_;
  diag::List out_;
  std::unordered_map<partID, std::string, partHash> listed_;  // partsListed's hints
  partSeen seen_;
  std::vector<const Entry*> stack_;  // the walks' entries to visit
  std::vector<const Document*> examined_;  // the first 32 targets examined
  std::unordered_set<const Document*> examinedSet_;  // the others
};

}  // namespace

// Below this many documents, checking them on the calling thread is quicker
// than starting threads.
constexpr std::size_t kParallelDocs = 256;
constexpr std::size_t kBatchDocs = 64;

diag::List Run(const doc::Set& set) {
  diag::List out = checker(set).ids();
  // Documents are checked in batches on several threads; the findings are
  // joined in document order, as if they had been checked one by one.
  const std::size_t n = set.Docs.size();
  std::vector<diag::List> found((n + kBatchDocs - 1) / kBatchDocs);
  base::ParallelFor(found.size(), n >= kParallelDocs, [&](std::size_t b) {
    checker c(set);  // one per batch: its scratch tables are kept between documents
    for (std::size_t i = b * kBatchDocs; i < std::min(n, (b + 1) * kBatchDocs); ++i) {
      diag::List more = c.document(set.Docs[i]);
      found[b].insert(found[b].end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
  });
  for (diag::List& l : found) out.insert(out.end(), std::make_move_iterator(l.begin()), std::make_move_iterator(l.end()));
  return out;
}

}  // namespace quarvel::check
