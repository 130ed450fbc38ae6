/*
 * Turns the entries and references of a compile, which know their line and column, into byte spans
 * of the sources, by tokenizing the line again when a span is wanted. Questions about the cursor
 * try a reference under it first and fall back to what its own line declares. Questions about who
 * cites a target go through Index, which keeps (target address, use number) pairs sorted for
 * binary search. Those addresses point into the compile, so documents must stay where they are
 * while an Index lives, and Patch has to follow an update in place before the next query. Rename
 * joins both sides: the place gives the target, the index the spans to edit.
 */
#include "lang/query.h"

#include <algorithm>
#include <functional>

#include <fmt/format.h>

#include "base/parallel.h"
#include "base/quote.h"
#include "base/utf8.h"
#include "lang/lines.h"

namespace quarvel::lang {

namespace {

// Linear in the sources, and the first of equal names wins. The pointer is into r.Sources and
// lives as long as that vector is left alone.
const compile::Source* Find(const compile::Result& r, std::string_view name) {
  for (const compile::Source& s : r.Sources)
    if (s.Name == name) return &s;
  return nullptr;
}

// The byte spans of the tokens of sources' lines, from a line and column on,
// with the line table of the last file asked kept: callers go through a
// file's references in order.
class tokens {
 public:
  // find gives the source of a name, or null.
  template <typename F>
  explicit tokens(F&& find) : find_(std::forward<F>(find)) {}

  // The tokens of file's line from col on, up to the line's first error.
  std::vector<Span> At(std::string_view file, int line, int col) {
    std::vector<Span> out;
    // The line table is rebuilt only when the file changes, so going back and forth between two
    // files costs a rebuild at each switch. A name that is not found leaves the cached file as it
    // was.
    if (file != file_ || !lines_) {
      const compile::Source* s = find_(file);
      if (!s) return out;
      // Takes the source's own name, not the argument: the spans returned view file_, and the
      // caller's string may be gone before they are used.
      file_ = s->Name;
      text_ = s->Content;
      lines_.emplace(text_);
    }
    const std::string_view l = lines_->Line(line);
    // Columns count characters while spans count bytes, so the two differ after any multi-byte
    // character in the line.
    const std::size_t from = ByteOfChar(l, col);
    vals_.clear();
    syntax::Tokenize(l.substr(from), "", line, col, vals_, arena_);
    const std::size_t start = lines_->Start(line);
    for (const syntax::Value& v : vals_) {
      // Src points into the whole line even though tokenizing began at from, so the difference is
      // already the offset in the line. In a line starting at byte 100, a token 8 bytes in and 5
      // long gives [108, 113).
      const auto b = start + static_cast<std::size_t>(v.Src - l.data());
      out.push_back(Span{file_, b, b + v.Len});
    }
    return out;
  }

 private:
  std::function<const compile::Source*(std::string_view)> find_;
  // Both view the source that find_ returned, which must outlive this object and the spans it
  // hands out.
  std::string_view file_, text_;
  std::optional<SourceLines> lines_;
  std::vector<syntax::Value> vals_;
  base::Arena arena_{1024};
};

// The token at index i of file's line from col on, or an empty span at the
// line and column when there is none.
Span TokenAt(tokens& t, std::string_view file, int line, int col, std::size_t i) {
  // A line with too few tokens gives an empty span at the end of its last one; a line with none,
  // or an unknown file, gives an empty span at byte 0. Callers can tell a real token by Begin <
  // End.
  std::vector<Span> all = t.At(file, line, col);
  if (i < all.size()) return all[i];
  if (!all.empty()) return Span{all.back().File, all.back().End, all.back().End};
  return Span{file, 0, 0};
}

// The index among a reference's tokens of the one that names part j of its
// path (its label), or of its id when j is -1 (its first token when it has
// no id).
std::size_t RefToken(const doc::Ref& ref, int j) {
  // A kind word and an id take two tokens, then come a name and a label for each part. With a
  // kind, the label of part 0 is token 3, that of part 1 is token 5 and the id is token 1. Without
  // one, the label of part 0 is token 1 and j = -1 gives token 0.
  const std::size_t head = ref.Kind().empty() ? 0 : 2;
  if (j < 0) return head == 0 ? 0 : 1;
  return head + 2 * static_cast<std::size_t>(j) + 1;
}

// The entry whose children hold e, in d; null when e is not under d's root.
const doc::Entry* ParentOf(const doc::Document& d, const doc::Entry* e) {
  // Compares addresses, so e must be the entry inside d and not a copy. The walk may visit the
  // whole document; for a top-level part the result is the root itself.
  std::vector<const doc::Entry*> stack{&d.Root};
  while (!stack.empty()) {
    const doc::Entry* x = stack.back();
    stack.pop_back();
    for (const doc::Entry& c : x->Children()) {
      if (&c == e) return x;
      stack.push_back(&c);
    }
  }
  return nullptr;
}

// Calls f(entry) for every labelled part of d, in tree order.
template <typename F>
void EachPart(const doc::Entry& root, F&& f) {
  std::vector<const doc::Entry*> stack{&root};
  while (!stack.empty()) {
    const doc::Entry* e = stack.back();
    stack.pop_back();
    // A part without a label is not reported, but its children are still walked. The root is never
    // reported.
    if (e != &root && !e->Key().empty()) f(*e);
    const auto kids = e->Children();
    // Pushed in reverse so that the first child is popped first. Only parts are followed: a part
    // below an entry of another shape is not reached.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
      if (it->El->Shape == schema::Shape::kPart) stack.push_back(&*it);
  }
}

std::string_view NameOfTarget(Target t) { return t.Part ? t.Part->Key() : t.Doc->ID; }

}  // namespace

std::optional<Named> TargetAt(const compile::Result& r, const Place& p) {
  if (p.Token < 0 || !p.OnLine || p.Chain.empty()) return std::nullopt;
  // Measures in the text the place was read from, not in the compiled source, so the span fits
  // what the editor shows. An index past the line's tokens, as when its id is not written yet,
  // gives nothing.
  auto span = [&](const doc::Document& d, std::size_t i) -> std::optional<Span> {
    if (i >= p.Tokens.size()) return std::nullopt;
    const auto b = p.LineStart + static_cast<std::size_t>(p.Tokens[i].Src - p.LineText.data());
    return Span{d.File, b, b + p.Tokens[i].Len};
  };
  if (auto cited = RefUnder(r, p)) {
    const doc::Document* t = cited->Res.Target;
    if (!t) return std::nullopt;
    const int first = cited->Ref->Kind().empty() ? 0 : 2;
    // Counts from the reference's first token. After a kind word and an id, words 2 and 3 are part
    // 0 and words 4 and 5 part 1; words 0 and 1 leave j at -1, the document.
    const int word = p.Token - cited->First;
    Target target{t, nullptr};
    int j = -1;
    if (word >= first) {
      j = (word - first) / 2;
      // The cursor is on a part the document does not have: there is no target, although the
      // document itself was found.
      if (static_cast<std::size_t>(j) >= cited->Res.Path.size()) return std::nullopt;
      target.Part = cited->Res.Path[static_cast<std::size_t>(j)];
    }
    // The span is that of the label or id even when the cursor is on the part's name or the kind
    // word, since that is the token a rename replaces.
    auto tok = span(*cited->From, static_cast<std::size_t>(cited->First) + RefToken(*cited->Ref, j));
    if (!tok) return std::nullopt;
    return Named{target, *tok, false};
  }
  const doc::Document* d = DocAt(r, p.Name, p.Chain.front()->Pos.Line);
  if (!d) return std::nullopt;
  // A top-level line declares its document wherever the cursor stands in it; token 1, after the
  // keyword, is the id.
  if (p.Chain.size() == 1) {
    auto tok = span(*d, 1);
    if (!tok || d->ID.empty()) return std::nullopt;
    return Named{Target{d, nullptr}, *tok, true};
  }
  const doc::Entry* e = EntryAt(*d, p.Line);
  if (!e || e->El->Shape != schema::Shape::kPart || e->Key().empty()) return std::nullopt;
  auto tok = span(*d, 1);
  if (!tok) return std::nullopt;
  return Named{Target{d, e}, *tok, true};
}

// Token 1 of the declaring line, counted from the target's column: the keyword is token 0 and the
// id or label follows it. t.Doc must not be null.
Span Declaration(const compile::Result& r, Target t) {
  tokens tk([&](std::string_view n) { return Find(r, n); });
  const doc::Spot at = t.Part ? t.Part->Pos : doc::Spot{t.Doc->Pos.Line, t.Doc->Pos.Col};
  return TokenAt(tk, t.Doc->File, at.Line, at.Col, 1);
}

// Looks at src alone, without a search through the compile. If src is not the target's source, the
// span is empty at byte 0.
Span Declaration(const compile::Source& src, Target t) {
  tokens tk([&](std::string_view n) { return n == src.Name ? &src : nullptr; });
  const doc::Spot at = t.Part ? t.Part->Pos : doc::Spot{t.Doc->Pos.Line, t.Doc->Pos.Col};
  return TokenAt(tk, t.Doc->File, at.Line, at.Col, 1);
}

std::optional<Span> Definition(const compile::Result& r, const Place& p) {
  if (p.Token < 0) return std::nullopt;
  tokens tk([&](std::string_view n) { return Find(r, n); });
  if (auto cited = RefUnder(r, p)) {
    const doc::Document* t = cited->Res.Target;
    if (!t) return std::nullopt;
    // The kind word and the id stand for the document; a part's name and
    // label for that part.
    const int first = cited->Ref->Kind().empty() ? 0 : 2;
    const int word = p.Token - cited->First;
    // On the kind word or the id, word - first is negative and wraps to a huge index, so the test
    // of word >= first has to come before part is used.
    const auto part = static_cast<std::size_t>(word - first) / 2;
    if (word >= first && part < cited->Res.Path.size()) {
      const doc::Entry* e = cited->Res.Path[part];
      return TokenAt(tk, t->File, e->Pos.Line, e->Pos.Col, 0);
    }
    // Also reached from the words of a part that was not found: the jump then goes to the
    // document, where TargetAt gives nothing.
    return TokenAt(tk, t->File, t->Pos.Line, t->Pos.Col, 0);
  }
  // An item named by its id: the item's line.
  if (const doc::Entry* item = ItemNamed(r, p)) {
    const doc::Document* d = DocAt(r, p.Name, p.Chain.front()->Pos.Line);
    return TokenAt(tk, d->File, item->Pos.Line, item->Pos.Col, 0);
  }
  // A kind keyword: its declaration, when a module file of the compile
  // holds it (built-in kinds have none to show).
  if (p.Token == 0 && p.OnLine && p.Chain.size() == 1) {
    const schema::Element* kind = r.Registry.Kind(p.Chain.front()->Key.Text);
    // A kind whose declaring file is not among the compile's sources has no text to point into.
    if (!kind || !Find(r, kind->Pos.File)) return std::nullopt;
    return TokenAt(tk, kind->Pos.File, kind->Pos.Line, kind->Pos.Col, 0);
  }
  return std::nullopt;
}

Facts HoverAt(const compile::Result& r, const Place& p) {
  Facts f;
  if (p.Token < 0) return f;
  f.Lang = Lang(r, p);
  if (auto cited = RefUnder(r, p)) {
    const doc::Document* t = cited->Res.Target;
    if (!t) {
      f.Of = Facts::Sort::kElsewhere;
      f.ID = cited->Res.ID;
      return f;
    }
    f.Of = Facts::Sort::kReference;
    f.Doc = t;
    if (!cited->Res.Path.empty()) {
      // The last part reached describes the reference as a whole, whichever of its words the
      // cursor is on. When a deeper part is missing, this is the part above it.
      f.Part = cited->Res.Path.back();
      if (const doc::Entry* sum = f.Part->FieldByRole("text"))
        if (const doc::Val* val = sum->Value(); val && !val->Unresolved) f.Summary = val->Text();
    }
    return f;
  }
  f.Element = p.Element();
  if (!f.Element) return f;
  // Token 0 is the keyword; another token counts only if its text is an option's name. Otherwise
  // Of stays kNone although Element is set, so callers must test Of and not the pointers.
  if (p.Token == 0) {
    f.Of = Facts::Sort::kElement;
  } else if ((f.Option = f.Element->Option(p.Tokens[static_cast<std::size_t>(p.Token)].Text))) {
    f.Of = Facts::Sort::kOption;
  }
  return f;
}

DocRuns RunsOf(const compile::Result& r) {
  DocRuns out;
  out.reserve(r.Sources.size());
  const std::vector<doc::Document>& docs = r.Set.Docs;
  // Relies on the documents of a source standing next to each other: files a, a, b give a [0, 2)
  // and b [2, 3). Were a file to come up again later, emplace would keep its first run only.
  for (std::size_t i = 0, j = 0; i < docs.size(); i = j) {
    for (j = i + 1; j < docs.size() && docs[j].File == docs[i].File;) ++j;
    out.emplace(docs[i].File, std::pair{i, j});
  }
  return out;
}

std::vector<std::pair<std::size_t, std::size_t>> DocsOf(const DocRuns& runs, std::span<const std::string> names) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  for (const std::string& n : names)
    if (auto it = runs.find(n); it != runs.end()) out.push_back(it->second);
  // Sorting restores document order whatever the order of names, and brings the runs of a repeated
  // name together for unique to drop. Names without documents were skipped above.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

Index::Index(const compile::Result& r) : r_(r) {
  sources_.reserve(r.Sources.size());
  // Keys view the sources' names and values point at the sources, so r.Sources must not move. Of
  // equal names the first is kept, as in Find.
  for (const compile::Source& s : r.Sources) sources_.emplace(s.Name, &s);
  build();
}

void Index::resolve(std::span<const std::pair<std::size_t, std::size_t>> ranges, std::vector<Use>& uses,
                    std::vector<pair>& by) const {
  // Resolved in chunks of documents on several threads, joined in document
  // order: the same index on any number of threads.
  constexpr std::size_t kChunk = 2048;
  struct chunk {
    std::size_t From, To;
    std::vector<Use> Uses;
    std::vector<pair> By;  // use indexes within the chunk
  };
  std::vector<chunk> parts;
  // A chunk never spans two ranges: [0, 5000) becomes [0, 2048), [2048, 4096) and [4096, 5000).
  // The ranges must come in document order, since the joined uses keep the order of the chunks.
  for (const auto& [from, to] : ranges)
    for (std::size_t i = from; i < to; i += kChunk) parts.push_back(chunk{i, std::min(to, i + kChunk), {}, {}});
  const std::size_t chunks = parts.size();
  std::size_t docs = 0;
  for (const auto& [from, to] : ranges) docs += to - from;
  // A few documents (a patch's) are quicker on this thread.
  const bool parallel = chunks > 1 && docs > kChunk;
  base::ParallelFor(chunks, parallel, [&](std::size_t c) {
    // Each call writes to its own chunk, and parts no longer grows, so no lock is needed.
    chunk& out = parts[c];
    for (std::size_t i = out.From; i < out.To; ++i) {
      const doc::Document& d = r_.Set.Docs[i];
      d.EachRef([&](const doc::Entry&, std::string_view, const schema::Arg*, const doc::Ref& ref) {
        const doc::Resolution res = r_.Set.Resolve(&d, ref);
        // A reference that reaches no document leaves no use, so the index cannot list it.
        if (!res.Target) return;
        const auto u = static_cast<std::uint32_t>(out.Uses.size());
        out.Uses.push_back(Use{&d, &ref});
        out.By.emplace_back(res.Target, u);
        for (const doc::Entry* e : res.Path) out.By.emplace_back(e, u);
      });
    }
  });
  std::size_t nuses = 0, nby = 0;
  for (const chunk& c : parts) nuses += c.Uses.size(), nby += c.By.size();
  uses.clear();
  by.clear();
  uses.reserve(nuses);
  by.reserve(nby);
  std::vector<std::size_t> runs{0};  // where each chunk's pairs start in by
  for (chunk& c : parts) {
    // Moves use numbers from the chunk to the whole: if the chunks before hold 300 uses, use 5 of
    // this one becomes 305.
    const auto base = static_cast<std::uint32_t>(uses.size());
    uses.insert(uses.end(), c.Uses.begin(), c.Uses.end());
    for (const auto& [key, u] : c.By) by.emplace_back(key, base + u);
    runs.push_back(by.size());
    // Frees the chunk's vectors once copied, so that both copies of the whole are not held at the
    // same time.
    c = chunk{};
  }
  // Each chunk's run sorted on its own thread, then the runs merged in
  // pairs, a level at a time: the order of a sort of the whole.
  auto at = [&](std::size_t i) { return by.begin() + static_cast<std::ptrdiff_t>(runs[i]); };
  // Pairs sort by address, then by use number. Uses are numbered in document order, so the pairs
  // of one target come out in that order too.
  base::ParallelFor(chunks, parallel, [&](std::size_t c) { std::sort(at(c), at(c + 1)); });
  for (std::size_t width = 1; width < chunks; width *= 2) {
    // Rounded up so that a leftover run has its turn. Five chunks take 3, 2 and 1 merges at widths
    // 1, 2 and 4; a run without a partner has mid == hi and is left as it is.
    const std::size_t merges = (chunks + 2 * width - 1) / (2 * width);
    base::ParallelFor(merges, parallel && merges > 1, [&](std::size_t m) {
      const std::size_t lo = m * 2 * width, mid = std::min(lo + width, chunks), hi = std::min(lo + 2 * width, chunks);
      if (mid < hi) std::inplace_merge(at(lo), at(mid), at(hi));
    });
  }
}

// Starts over from the whole set and drops all patch state. runs_ stays, because patched documents
// keep their positions.
void Index::build() {
  const std::pair<std::size_t, std::size_t> all{0, r_.Set.Docs.size()};
  resolve(std::span(&all, 1), uses_, by_);
  dead_.assign(uses_.size(), 0);
  deadCount_ = 0;
  more_.clear();
  moreBy_.clear();
  redone_.clear();
}

void Index::Patch(std::span<const std::string> rebuilt) {
  if (rebuilt.empty()) return;
  if (runs_.empty()) runs_ = RunsOf(r_);  // made when first needed: most indexes are never patched
  // The sources to redo: those rebuilt, whose entries are new, and those
  // whose references reached their documents (and may reach their parts).
  std::vector<std::string> redo(rebuilt.begin(), rebuilt.end());
  // Read before anything is marked dead: this asks the index as it stands who cites the rebuilt
  // documents. Their paths may point at entries that were made again, so those citing sources have
  // to be resolved anew.
  for (const auto& [from, to] : DocsOf(runs_, rebuilt))
    for (std::size_t i = from; i < to; ++i)
      for (const Use& u : Uses(Target{&r_.Set.Docs[i], nullptr})) redo.emplace_back(u.From->File);
  // more_ is replaced as a whole below, so the sources of earlier patches must be in it again.
  // Their uses in uses_ are already dead and would otherwise vanish.
  redo.insert(redo.end(), redone_.begin(), redone_.end());
  std::sort(redo.begin(), redo.end());
  redo.erase(std::unique(redo.begin(), redo.end()), redo.end());
  const auto ranges = DocsOf(runs_, redo);
  // Their uses among those of the build die.
  for (const auto& [from, to] : ranges) {
    // uses_ is in document order, so the uses of a range are one contiguous run and its start can
    // be found by bisection.
    auto lo = std::partition_point(uses_.begin(), uses_.end(), [&](const Use& u) { return doc(u) < from; });
    for (auto it = lo; it != uses_.end() && doc(*it) < to; ++it) {
      std::uint8_t& d = dead_[static_cast<std::size_t>(it - uses_.begin())];
      // Counts a use only the first time it dies, as later patches pass over the same sources
      // again.
      deadCount_ += d == 0;
      d = 1;
    }
  }
  // Past a quarter of the uses redone, a build is as quick.
  if (deadCount_ > uses_.size() / 4 + 1024) {
    build();
    return;
  }
  resolve(ranges, more_, moreBy_);
  redone_ = std::move(redo);
}

std::pair<std::size_t, std::size_t> Index::range(const std::vector<pair>& by, const void* key) {
  // 0 is the lowest use number, so (key, 0) sorts at or before the first pair of key. A target
  // without uses gives an empty range where it would stand.
  auto lo = std::lower_bound(by.begin(), by.end(), pair(key, 0));
  auto hi = lo;
  while (hi != by.end() && hi->first == key) ++hi;
  return {static_cast<std::size_t>(lo - by.begin()), static_cast<std::size_t>(hi - by.begin())};
}

std::vector<Use> Index::Uses(Target t) const {
  std::vector<Use> out;
  if (!t.Doc) return out;
  // Documents and parts share one table, told apart by address alone. A Target taken before its
  // source was rebuilt may hold the address of an entry that is gone.
  const void* key = t.Part ? static_cast<const void*>(t.Part) : t.Doc;
  const auto [lo, hi] = range(by_, key);
  out.reserve(hi - lo);
  for (std::size_t i = lo; i < hi; ++i)
    if (!dead_[by_[i].second]) out.push_back(uses_[by_[i].second]);
  if (moreBy_.empty()) return out;
  const auto [mlo, mhi] = range(moreBy_, key);
  if (mlo == mhi) return out;
  // A document's uses are all among the build's or all among the redone:
  // the two runs merge by document.
  const std::size_t base = out.size();
  for (std::size_t i = mlo; i < mhi; ++i) out.push_back(more_[moreBy_[i].second]);
  // Documents lie in one vector, so comparing their addresses compares their order. The merge is
  // stable, which keeps the references within a document in tree order.
  std::inplace_merge(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(base), out.end(),
                     [](const Use& a, const Use& b) { return a.From < b.From; });
  return out;
}

// The size of what Uses would return, without building the list. Pairs in moreBy_ need no dead
// check, because a patch makes them all again.
std::size_t Index::Count(Target t) const {
  if (!t.Doc) return 0;
  const void* key = t.Part ? static_cast<const void*>(t.Part) : t.Doc;
  auto [lo, hi] = range(by_, key);
  std::size_t n = 0;
  for (std::size_t i = lo; i < hi; ++i) n += !dead_[by_[i].second];
  if (!moreBy_.empty()) {
    const auto [mlo, mhi] = range(moreBy_, key);
    n += mhi - mlo;
  }
  return n;
}

const compile::Source* Index::Source(std::string_view name) const {
  auto it = sources_.find(name);
  return it == sources_.end() ? nullptr : it->second;
}

namespace {

std::optional<Span> TokenOfUse(const Index& x, tokens& tk, const Use& u, Target t) {
  // A use does not keep its path, so it is resolved again to learn which part of the reference is
  // t.
  const doc::Resolution res = x.Result().Set.Resolve(u.From, *u.Ref);
  if (res.Target != t.Doc) return std::nullopt;
  int j = -1;
  if (t.Part) {
    for (std::size_t k = 0; k < res.Path.size(); ++k)
      if (res.Path[k] == t.Part) j = static_cast<int>(k);
    if (j < 0) return std::nullopt;
  }
  // The reference's column is that of its first token, which is where RefToken starts counting.
  return TokenAt(tk, u.From->File, u.Ref->Pos.Line, u.Ref->Pos.Col, RefToken(*u.Ref, j));
}

}  // namespace

// Makes a line table for this one call; for many uses References is cheaper, as it shares one.
std::optional<Span> TokenOf(const Index& x, const Use& u, Target t) {
  tokens tk([&](std::string_view n) { return x.Source(n); });
  return TokenOfUse(x, tk, u, t);
}

std::vector<Span> References(const Index& x, Target t, bool declaration) {
  std::vector<Span> out;
  if (!t.Doc) return out;
  // Shared by the declaration and all uses. These come in document order, so a file's table serves
  // all its references in a row.
  tokens tk([&](std::string_view n) { return x.Source(n); });
  if (declaration) {
    const doc::Spot at = t.Part ? t.Part->Pos : doc::Spot{t.Doc->Pos.Line, t.Doc->Pos.Col};
    out.push_back(TokenAt(tk, t.Doc->File, at.Line, at.Col, 1));
  }
  for (const Use& u : x.Uses(t))
    if (auto s = TokenOfUse(x, tk, u, t)) out.push_back(*s);
  return out;
}

std::expected<std::pair<Span, std::string>, std::string> PrepareRename(const compile::Result& r, const Place& p) {
  auto named = TargetAt(r, p);
  if (!named)
    return std::unexpected(std::string(
        "nothing to rename here: put the cursor on a document's id, a part's label or a reference to them"));
  // The token of an id includes its quotes, while the text given with it does not.
  return std::pair{named->Token, std::string(NameOfTarget(named->Target))};
}

std::expected<std::vector<Edit>, std::string> Rename(const Index& x, const Place& p, std::string_view name) {
  const compile::Result& r = x.Result();
  auto named = TargetAt(r, p);
  if (!named)
    return std::unexpected(std::string(
        "nothing to rename here: put the cursor on a document's id, a part's label or a reference to them"));
  // Only the target is taken from the place. The edits come from the index, so their offsets are
  // in the compiled sources, not in the text the place was read from.
  const Target t = named->Target;
  std::vector<Edit> out;
  // The same name is a success with nothing to edit, not an error.
  if (name == NameOfTarget(t)) return out;
  std::string text;
  if (!t.Part) {
    if (name.empty()) return std::unexpected(std::string("a document's id cannot be empty"));
    for (std::size_t i = 0; i < name.size();) {
      // Goes character by character, as an id may hold text beyond ASCII: a tab (0x09) is refused
      // and é (0xE9) accepted. Bytes that do not decode are refused too.
      const base::Rune c = base::DecodeRune(name, i);
      if (c.cp == base::Rune::kInvalid || c.cp < 0x20 || c.cp == 0x7F || (c.cp >= 0x80 && c.cp < 0xA0))
        return std::unexpected(fmt::format("an id cannot hold {}", base::Quote(name.substr(i, c.size))));
      i += c.size;
    }
    if (const doc::Document* other = r.Set.Doc(name); other && other != t.Doc)
      return std::unexpected(fmt::format("id {} is already used at {}", base::Quote(name), other->Pos.String()));
    text = base::Quote(name);
  } else {
    const std::string_view part = t.Part->El->Name;
    if (!syntax::IsNumber(name) && !syntax::IsIdent(name))
      return std::unexpected(fmt::format("{} {} is not a label: write a number or an identifier", part,
                                         base::Quote(name)));
    if (r.Registry.IsPartName(name))
      return std::unexpected(fmt::format("{} is a part name and cannot be a label", base::Quote(name)));
    // Only siblings of the same element clash: an article 1 and a section 1 may stand side by side
    // under one parent.
    if (const doc::Entry* parent = ParentOf(*t.Doc, t.Part))
      for (const doc::Entry& c : parent->Children())
        if (&c != t.Part && c.El == t.Part->El && c.Key() == name)
          return std::unexpected(fmt::format("{} {} already exists in {} (line {})", part, name, t.Doc->ID,
                                             c.Pos.Line));
    text = std::string(name);
  }
  for (const Span& s : References(x, t, true)) {
    // A relative reference names no document: renaming the document leaves it.
    if (!t.Part && s.Begin < s.End && x.Source(s.File) && x.Source(s.File)->Content[s.Begin] != '"') continue;
    out.push_back(Edit{s, text});
  }
  std::sort(out.begin(), out.end(), [](const Edit& a, const Edit& b) {
    return a.At.File != b.At.File ? a.At.File < b.At.File : a.At.Begin < b.At.Begin;
  });
  // Runs after the sort because unique compares neighbours only; it keeps a span from being
  // replaced twice.
  out.erase(std::unique(out.begin(), out.end(), [](const Edit& a, const Edit& b) { return a.At == b.At; }), out.end());
  return out;
}

std::vector<std::pair<Edit, std::string>> PartChoices(const compile::Result& r, const Place& p) {
  std::vector<std::pair<Edit, std::string>> out;
  auto cited = RefUnder(r, p);
  if (!cited || !cited->Res.Target || cited->Res.Missing < 0) return out;
  const auto j = static_cast<std::size_t>(cited->Res.Missing);
  // Counted in the whole line: if the reference starts at token 1 with a kind word and its part 0
  // is missing, the label is token 1 + 3 = 4.
  const std::size_t label = static_cast<std::size_t>(cited->First) + RefToken(*cited->Ref, static_cast<int>(j));
  if (label >= p.Tokens.size() || j >= cited->Ref->Parts.size()) return out;
  const auto b = p.LineStart + static_cast<std::size_t>(p.Tokens[label].Src - p.LineText.data());
  const Span at{cited->From->File, b, b + p.Tokens[label].Len};
  // The parts before the missing one were found, so the last of them is where to look for
  // siblings; when the first is missing, that is the root.
  const doc::Entry& parent = j == 0 ? cited->Res.Target->Root : *cited->Res.Path[j - 1];
  const std::string_view name = cited->Ref->Parts[j].Name();
  // The edits all replace the same span, so they are alternatives of which a caller applies one.
  for (const doc::Entry& c : parent.Children())
    if (c.El->Shape == schema::Shape::kPart && c.El->Name == name && !c.Key().empty())
      out.emplace_back(Edit{at, std::string(c.Key())}, fmt::format("{} {}", name, c.Key()));
  return out;
}

std::vector<Link> Links(const compile::Result& r, std::string_view name) {
  std::vector<Link> out;
  tokens tk([&](std::string_view n) { return Find(r, n); });
  auto inner = [](Span s) {
    // Drops the quotes at both ends, so [10, 15) becomes [11, 14). Spans under two bytes stay as
    // they are, which keeps End from falling below Begin.
    if (s.End - s.Begin >= 2) ++s.Begin, --s.End;
    return s;
  };
  for (const doc::Document& d : r.Set.Docs) {
    if (d.File != name) continue;
    std::vector<const doc::Entry*> stack{&d.Root};
    while (!stack.empty()) {
      const doc::Entry* e = stack.back();
      stack.pop_back();
      if (e->El->Shape == schema::Shape::kField && e->El->Value && e->El->Value->Role == "source") {
        const doc::Val* v = e->Value();
        // A source that is not a web address, or whose value is unresolved, gets no link.
        if (v && !v->Unresolved && (v->Text().starts_with("https://") || v->Text().starts_with("http://")))
          out.push_back(Link{inner(TokenAt(tk, d.File, v->Pos.Line, v->Pos.Col, 0)), std::string(v->Text()), {}});
      }
      const auto kids = e->Children();
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(&*it);
    }
    d.EachRef([&](const doc::Entry&, std::string_view, const schema::Arg*, const doc::Ref& ref) {
      // A relative reference has no id to underline. An id that no document of the compile has is
      // skipped below as well.
      if (ref.Doc.empty()) return;
      const doc::Document* to = r.Set.Doc(ref.Doc);
      if (!to) return;
      out.push_back(Link{inner(TokenAt(tk, d.File, ref.Pos.Line, ref.Pos.Col, 1)), {}, Target{to, nullptr}});
    });
  }
  // URLs and references were gathered in separate passes for each document. All spans are in one
  // file, so the offset alone orders them.
  std::sort(out.begin(), out.end(), [](const Link& a, const Link& b) { return a.At.Begin < b.At.Begin; });
  return out;
}

std::vector<std::pair<Target, Span>> Declared(const compile::Result& r, std::string_view name) {
  std::vector<std::pair<Target, Span>> out;
  tokens tk([&](std::string_view n) { return Find(r, n); });
  for (const doc::Document& d : r.Set.Docs) {
    // A document without an id is left out together with its parts.
    if (d.File != name || d.ID.empty()) continue;
    out.emplace_back(Target{&d, nullptr}, TokenAt(tk, d.File, d.Pos.Line, d.Pos.Col, 1));
    EachPart(d.Root, [&](const doc::Entry& e) {
      out.emplace_back(Target{&d, &e}, TokenAt(tk, d.File, e.Pos.Line, e.Pos.Col, 1));
    });
  }
  return out;
}

}  // namespace quarvel::lang
