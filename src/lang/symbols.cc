/*
 * Keeps a flat list of symbols, one for a document with an id and one for each of its keyed
 * top-level parts, and searches it by name. Folded names and titles lie end to end in one string,
 * and symbols hold offsets into it. A patch marks a document's old symbols dead and appends new
 * ones, until enough are dead for a full build. A search scores the live symbols, keeps the best
 * and only then looks up their documents and declaring places.
 */
#include "lang/symbols.h"

#include <algorithm>
#include <cstring>

namespace quarvel::lang {

namespace {

char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// How well q (folded) matches s: 0 a prefix, 1 a run inside, 2 its
// characters in order; -1 no match.
int Score(std::string_view s, std::string_view q) {
  if (q.size() > s.size()) return -1;
  // An empty q is a prefix of everything and scores 0.
  if (s.compare(0, q.size(), q) == 0) return 0;
  if (s.find(q) != std::string_view::npos) return 1;
  std::size_t i = 0;
  // Taking the earliest place for each character leaves the longest tail for the rest, so no match
  // is missed: "ace" in "abcde" is found at 0, 2 and 4.
  for (char c : q) {
    const void* at = std::memchr(s.data() + i, c, s.size() - i);
    if (!at) return -1;
    i = static_cast<std::size_t>(static_cast<const char*>(at) - s.data()) + 1;
  }
  return 2;
}

}  // namespace

SymbolTable::SymbolTable(const compile::Result& r) : r_(r) {
  sources_.reserve(r.Sources.size());
  for (const compile::Source& s : r.Sources) sources_.emplace(s.Name, &s);
  build();
}

void SymbolTable::build() {
  syms_.clear();
  folded_.clear();
  labels_.clear();
  dead_ = 0;
  at_.assign(r_.Set.Docs.size(), {0, 0});
  for (std::size_t i = 0; i < r_.Set.Docs.size(); ++i) add(i);
}

void SymbolTable::add(std::size_t i) {
  // Gives the offset where the folded copy of s starts. Offsets stay good when folded_ grows and
  // moves; views into it would not.
  auto add = [&](std::string_view s) {
    const auto at = static_cast<std::uint32_t>(folded_.size());
    for (char c : s) folded_ += Fold(c);
    return at;
  };
  const doc::Document& d = r_.Set.Docs[i];
  const auto first = static_cast<std::uint32_t>(syms_.size());
  // Set before the return below, so that a document without an id has an empty range and a patch
  // finds nothing of it to mark.
  at_[i] = {first, 0};
  if (d.ID.empty()) return;
  const std::uint32_t name = add(d.ID);
  const std::string_view title = d.Text("title");
  const std::uint32_t t = add(title);
  std::uint32_t seq = 0;
  syms_.push_back(sym{static_cast<std::uint32_t>(i), nullptr, name, static_cast<std::uint32_t>(d.ID.size()), t,
                      static_cast<std::uint32_t>(title.size()), {}, seq++, false});
  for (const doc::Entry& c : d.Root.Children()) {
    if (c.El->Shape != schema::Shape::kPart || c.Key().empty()) continue;
    // A deque leaves its strings in place as it grows, which the Label views rely on.
    std::string& label = labels_.emplace_back(c.El->Name);
    label += ' ';
    label += c.Key();
    const std::uint32_t n = add(label);
    syms_.push_back(
        sym{static_cast<std::uint32_t>(i), &c, n, static_cast<std::uint32_t>(label.size()), 0, 0, label, seq++, false});
  }
  at_[i].second = static_cast<std::uint32_t>(syms_.size()) - first;
}

void SymbolTable::Patch(std::span<const std::string> rebuilt) {
  if (runs_.empty()) runs_ = RunsOf(r_);  // made when first needed: most tables are never patched
  for (const auto& [from, to] : DocsOf(runs_, rebuilt))
    for (std::size_t i = from; i < to; ++i) {
      // The old range is read and marked before add overwrites at_[i]. Erasing the symbols instead
      // would shift the ranges of other documents.
      const auto [first, count] = at_[i];
      for (std::uint32_t k = first; k < first + count; ++k) syms_[k].Dead = true;
      dead_ += count;
      add(i);
    }
  // Past half of them replaced, a build takes back the room.
  if (dead_ > syms_.size() / 2 + 1024) build();
}

std::vector<SymbolTable::Match> SymbolTable::Search(std::string_view query, std::size_t limit) const {
  // Spaces are dropped at both ends and kept inside: "  Article 10 " becomes "article 10".
  std::string q;
  for (char c : query)
    if (c != ' ' || !q.empty()) q += Fold(c);
  while (!q.empty() && q.back() == ' ') q.pop_back();
  struct hit {
    int Score;
    std::uint32_t Len;
    std::uint32_t Sym;
    std::uint64_t Order;  // in document order, then the document's own
  };
  std::vector<hit> hits;
  const std::string_view all = folded_;
  for (std::size_t i = 0; i < syms_.size(); ++i) {
    const sym& s = syms_[i];
    if (s.Dead || (q.empty() && s.Part)) continue;
    int score = Score(all.substr(s.Name, s.NameLen), q);
    if (s.TitleLen != 0) {
      const int t = Score(all.substr(s.Title, s.TitleLen), q);
      // A title ranks after an id that matches as well.
      if (t >= 0 && (score < 0 || t + 3 < score)) score = t + 3;
    }
    if (score < 0) continue;
    // The document fills the high half and Seq the low one, so this sorts by document even after a
    // patch has put symbols at the end of syms_.
    hits.push_back(hit{score, s.NameLen, static_cast<std::uint32_t>(i), std::uint64_t{s.Doc} << 32 | s.Seq});
  }
  auto better = [](const hit& a, const hit& b) {
    if (a.Score != b.Score) return a.Score < b.Score;
    if (a.Len != b.Len) return a.Len < b.Len;
    return a.Order < b.Order;
  };
  if (hits.size() > limit) {
    // Moves the best limit hits to the front without sorting the rest, so the sort below handles
    // only what is returned.
    std::nth_element(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(limit), hits.end(), better);
    hits.resize(limit);
  }
  std::sort(hits.begin(), hits.end(), better);
  std::vector<Match> out;
  out.reserve(hits.size());
  for (const hit& h : hits) {
    const sym& s = syms_[h.Sym];
    const doc::Document& d = r_.Set.Docs[s.Doc];
    const Target t{&d, s.Part};
    auto src = sources_.find(d.File);
    // A part's name is a view into labels_, so a later patch that ends in a build invalidates it.
    out.push_back(Match{t, s.Part ? s.Label : d.ID, s.Part ? d.ID : std::string_view(), h.Score,
                        src == sources_.end() ? Span{d.File, 0, 0} : Declaration(*src->second, t)});
  }
  return out;
}

}  // namespace quarvel::lang
