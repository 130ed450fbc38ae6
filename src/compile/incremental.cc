#include "compile/incremental.h"

#include <malloc.h>

#include <algorithm>
#include <unordered_set>

#include "base/hash.h"
#include "base/parallel.h"
#include "check/check.h"
#include "compile/steps.h"
#include "doc/build.h"

namespace quarvel::compile {

namespace {

// Files handed to a thread at a time when many are built: each batch has a
// parser of its own, whose memory serves its next file.
constexpr std::size_t kBatchFiles = 16;
// Below this many files to build, one thread is quicker.
constexpr std::size_t kParallelFiles = 64;
// The whole compile's progress is told this many times.
constexpr std::size_t kSlices = 20;

std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
  return h * 0xFF51AFD7ED558CCDULL;
}

std::uint64_t IDHash(std::string_view id) { return base::MixText(0x51ED270B27B1A3C5ULL, id); }

std::uint64_t MixVal(std::uint64_t h, const doc::Val* v) {
  if (!v) return Mix(h, 1);
  h = Mix(h, v->Unresolved ? 2 : 3);
  h = base::MixText(h, v->Unresolved ? std::string_view() : v->Text());
  const auto t = v->Time();
  return Mix(h, t ? static_cast<std::uint64_t>(t->time_since_epoch().count()) + 1 : 0);
}

void Copy(diag::List& out, std::span<const diag::Diagnostic> more) { out.insert(out.end(), more.begin(), more.end()); }

}  // namespace

// One source and what it made: kept until its version changes.
struct Incremental::unit {
  std::string Name;  // what its positions and findings name
  std::uint64_t Version = 0;
  Source Src;          // views the caller's bytes (and Name)
  bool Declares = false;  // steps::MayDeclare of its text
  diag::List Syntax;
  doc::Built Built;   // its documents, in their own arena or Room, and the builder's findings
  // The room its records are in when they were built with other units' (in
  // a whole compile), shared with those; null when Built holds them.
  std::shared_ptr<base::Arena> Room;
  check::Local Local;  // its documents' own checks, kept in the documents' arena
  // What other documents' checks may read of its documents, hashed: ids,
  // kinds, the names and keys of their entries, dates and scope.
  std::uint64_t Summary = 0;
  std::vector<std::uint64_t> IDs;    // its documents' ids, hashed; sorted, once each
  std::string DocIDs;                // its documents' ids in order, each after its length
  std::vector<std::uint64_t> Cited;  // the ids its references resolve to, hashed; sorted, once each
  std::vector<diag::List> Repeated;  // per document, the finding of its id being an earlier one's
  std::vector<diag::List> Refs;      // per document, the findings of its references
  std::size_t First = 0;             // its first document's index in the joined set
  std::size_t At = 0;                // its index among the sources
};

Incremental::Incremental() = default;
Incremental::~Incremental() {
  // The joined set views the units' records.
  r_ = Result();
}

namespace {

// Parses and builds u's source against the registries, with its own checks.
template <typename Unit>
// With room, the records go there (room is shared with the other files
// built with it, and lives while one of them keeps it); else in an arena of
// the unit's own.
void Build(Unit& u, const Result& r, syntax::Parser& parser, std::unique_ptr<syntax::Parsed> tree,
           const std::shared_ptr<base::Arena>& room = nullptr) {
  syntax::Parsed p = tree ? std::move(*tree) : parser.Parse(u.Name, u.Src.Content);
  u.Syntax.clear();
  steps::AddSyntaxErrors(p, u.Syntax);
  // The records take about twice the bytes of the text: one block, usually.
  doc::Builder builder(r.Registry, r.Profiles, room ? std::move(*room) : base::Arena(u.Src.Content.size() * 2 + 512));
  builder.Add(p.File);
  parser.Recycle(std::move(p.File));
  u.Built = builder.Take();
  steps::DefaultLanguages(u.Built.Set.Docs, r.Profiles);
  u.Local = check::Local::Of(u.Built.Set.Docs, u.Built.Set.Arena);
  u.Room = room;
  if (room) *room = std::move(u.Built.Set.Arena);  // the records stay where they are
  u.Declares = steps::MayDeclare(u.Src.Content);
  const std::size_t n = u.Built.Set.Docs.size();
  u.Repeated.assign(n, {});
  u.Refs.assign(n, {});
  u.IDs.clear();
  u.DocIDs.clear();
  std::uint64_t h = Mix(0, n);
  std::vector<std::pair<const doc::Entry*, std::uint64_t>> stack;
  for (std::size_t i = 0; i < n; ++i) {
    const doc::Document& d = u.Built.Set.Docs[i];
    u.IDs.push_back(IDHash(d.ID));
    u.DocIDs += std::to_string(d.ID.size());
    u.DocIDs += ':';
    u.DocIDs += d.ID;
    h = base::MixText(Mix(h, 7), d.ID);
    h = base::MixText(h, d.Kind ? std::string_view(d.Kind->Name) : std::string_view());
    const check::Local::Facts& f = u.Local.FactsOf(i);
    for (const doc::Val* v : {f.Published, f.Start, f.End, f.Begins}) h = MixVal(h, v);
    h = base::MixText(h, f.Scope);
    // The tree's shape by names and keys: what a reference's parts and the
    // hint for a missing one read.
    stack.assign(1, {&d.Root, 0});
    while (!stack.empty()) {
      const auto [e, depth] = stack.back();
      stack.pop_back();
      h = Mix(h, depth);
      h = base::MixText(h, e->El ? std::string_view(e->El->Name) : std::string_view());
      h = base::MixText(h, e->Key());
      const auto kids = e->Children();
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back({&*it, depth + 1});
    }
  }
  u.Summary = h;
  std::sort(u.IDs.begin(), u.IDs.end());
  u.IDs.erase(std::unique(u.IDs.begin(), u.IDs.end()), u.IDs.end());
}

}  // namespace

void Incremental::cite(unit& u, bool add) {
  for (std::uint64_t h : u.Cited) {
    if (add) {
      citing_[h].push_back(&u);
      continue;
    }
    auto it = citing_.find(h);
    if (it == citing_.end()) continue;
    std::vector<unit*>& list = it->second;
    if (auto at = std::find(list.begin(), list.end(), &u); at != list.end()) {
      *at = list.back();
      list.pop_back();
    }
    if (list.empty()) citing_.erase(it);
  }
}

void Incremental::join() {
  r_.Set = doc::Set();
  r_.Sources = compile::Sources();
  std::size_t docs = 0;
  for (unit* u : order_) docs += u->Built.Set.Docs.size();
  r_.Set.Docs.reserve(docs);
  std::vector<Source> sources;
  sources.reserve(order_.size());
  for (unit* u : order_) {
    u->At = sources.size();
    u->First = r_.Set.Docs.size();
    r_.Set.View(u->Built.Set);
    sources.push_back(Source::Viewing(u->Name, u->Src.Content, u->Src.Path));
  }
  r_.Sources = compile::Sources(std::move(sources));
  r_.Files = static_cast<int>(order_.size());
  r_.Set.index();
  r_.Set.Registry = &r_.Registry;
  r_.Set.Profiles = &r_.Profiles;
  facts_.clear();
  facts_.reserve(r_.Set.Docs.size());
  for (unit* u : order_)
    for (std::size_t i = 0; i < u->Local.size(); ++i) facts_.push_back(&u->Local.FactsOf(i));
}

void Incremental::whole(std::vector<Versioned>& sources, const Progress& progress) {
  // The joined set views the units, which are built against the registries:
  // they go in that order.
  r_ = Result();
  citing_.clear();
  order_.clear();
  units_.clear();
  declared_.clear();
  for (Versioned& v : sources) {
    auto u = std::make_unique<unit>();
    u->Name = std::string(v.Src.Name);
    u->Version = v.Version;
    u->Src = std::move(v.Src);
    order_.push_back(u.get());
    const std::string_view name = u->Name;
    units_.emplace(name, std::move(u));
  }
  // 1-4. As Compile does, over the same sources.
  std::vector<Source> viewed;
  viewed.reserve(order_.size());
  for (unit* u : order_) viewed.push_back(Source::Viewing(u->Name, u->Src.Content, u->Src.Path));
  r_.Sources = compile::Sources(std::move(viewed));
  const bool parallel = order_.size() >= kParallelFiles;
  steps::LoadBuiltins(r_, nullptr);
  steps::Declaring trees = steps::ParseDeclaring(r_.Sources, nullptr, {}, parallel);
  for (diag::Diagnostic& d : steps::Declare(r_, trees)) declared_[d.File].push_back(std::move(d));
  // 5-6. Every file on its own, slice by slice so that progress can be told.
  const std::size_t n = order_.size();
  const std::size_t batches = (n + kBatchFiles - 1) / kBatchFiles;
  const std::size_t slice = std::max<std::size_t>(1, (batches + kSlices - 1) / kSlices);
  for (std::size_t from = 0; from < batches; from += slice) {
    const std::size_t to = std::min(batches, from + slice);
    base::ParallelFor(to - from, parallel, [&](std::size_t k) {
      syntax::Parser parser;
      const std::size_t b = from + k;
      const std::size_t end = std::min(n, (b + 1) * kBatchFiles);
      // A batch's records share one room, sized to hold them in a block:
      // a room per file would leave a tail unused in each.
      std::size_t bytes = 0;
      for (std::size_t i = b * kBatchFiles; i < end; ++i) bytes += order_[i]->Src.Content.size();
      const auto room = std::make_shared<base::Arena>(bytes * 2 + 4096);
      for (std::size_t i = b * kBatchFiles; i < end; ++i) Build(*order_[i], r_, parser, std::move(trees.Parsed[i]), room);
    });
    if (progress) progress(static_cast<double>(to) / static_cast<double>(batches));
  }
  if (parallel) ::malloc_trim(0);  // the threads' parse trees
}

std::vector<std::string> Incremental::Update(std::vector<Versioned> sources, const Progress& progress) {
  last_ = {};
  // Each source's unit, null for a new one. Mostly the same names come in
  // the same order: looking each up would cost more than the rest.
  std::vector<unit*> found(sources.size(), nullptr);
  bool same = sources.size() == order_.size();
  for (std::size_t i = 0; same && i < sources.size(); ++i) same = sources[i].Src.Name == order_[i]->Name;
  std::vector<unit*> gone;  // the units of names no longer given, in order
  if (same) {
    found = order_;
  } else {
    std::unordered_set<std::string_view> named;
    named.reserve(sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
      named.insert(sources[i].Src.Name);
      if (auto it = units_.find(sources[i].Src.Name); it != units_.end()) found[i] = it->second.get();
    }
    for (unit* u : order_)
      if (!named.contains(u->Name)) gone.push_back(u);
  }
  bool all = r_.Builtins.empty();  // never compiled
  for (std::size_t i = 0; i < sources.size(); ++i) {
    unit* u = found[i];
    if (u && u->Version == sources[i].Version) continue;
    if ((u && u->Declares) || steps::MayDeclare(sources[i].Src.Content)) all = true;
  }
  std::vector<std::string> changed;  // the names whose findings are made again
  for (unit* u : gone) {
    all |= u->Declares;
    changed.push_back(u->Name);
  }
  std::vector<unit*> check;  // the units whose cross-document checks run
  if (all) {
    for (unit* u : order_) changed.push_back(u->Name);
    whole(sources, progress);
    join();
    check = order_;
    last_.Whole = true;
    last_.Built = order_.size();
  } else {
    // The ids whose holders changed what others read of them: those of the
    // units gone, and of the units built whose summary changed.
    std::vector<std::uint64_t> reach;
    for (unit* u : gone) {
      cite(*u, false);
      reach.insert(reach.end(), u->IDs.begin(), u->IDs.end());
    }
    // The order of the units that stay decides which of two documents with
    // one id is cited: when it changed, every reference is checked again.
    bool reordered = false;
    if (!same) {
      std::vector<unit*> before, after;
      for (unit* u : order_)
        if (std::find(gone.begin(), gone.end(), u) == gone.end()) before.push_back(u);
      for (unit* u : found)
        if (u) after.push_back(u);
      reordered = before != after;
    }
    for (unit* u : gone) {
      const std::string name = u->Name;  // the key views the unit erased
      units_.erase(std::string_view(name));
    }
    std::vector<unit*> built;                      // in source order
    std::vector<std::uint64_t> summary;            // of built, the summary before
    std::vector<std::vector<std::uint64_t>> held;  // of built, the ids it held before
    std::vector<std::string> ids;                  // of built, its documents' ids before, in order
    std::vector<bool> fresh;                       // of built, whether it is new
    for (std::size_t i = 0; i < sources.size(); ++i) {
      Versioned& v = sources[i];
      unit* u = found[i];
      if (u && u->Version == v.Version) continue;
      fresh.push_back(!u);
      if (!u) {
        auto made = std::make_unique<unit>();
        made->Name = std::string(v.Src.Name);
        u = found[i] = made.get();
        units_.emplace(std::string_view(u->Name), std::move(made));
        summary.push_back(0);
        held.emplace_back();
        ids.emplace_back();
      } else {
        cite(*u, false);
        summary.push_back(u->Summary);
        held.push_back(u->IDs);
        ids.push_back(u->DocIDs);
      }
      u->Version = v.Version;
      u->Src = std::move(v.Src);
      built.push_back(u);
    }
    order_ = std::move(found);
    base::ParallelFor(built.size(), built.size() >= kParallelFiles, [&](std::size_t k) {
      syntax::Parser parser;
      Build(*built[k], r_, parser, nullptr);
    });
    // The joined set is patched in place when only the records of its
    // documents changed, not their ids, count or order.
    bool patched = same;
    for (std::size_t k = 0; patched && k < built.size(); ++k) patched = ids[k] == built[k]->DocIDs;
    if (patched) {
      std::vector<std::pair<std::size_t, const doc::Set*>> parts;
      for (unit* u : built) parts.push_back({u->First, &u->Built.Set});
      patched = r_.Set.Replace(parts);
    }
    if (patched) {
      last_.Kept = true;
      for (unit* u : built) last_.Rebuilt.push_back(u->Name);
      for (unit* u : built) {
        r_.Sources[u->At] = Source::Viewing(u->Name, u->Src.Content, u->Src.Path);
        for (std::size_t k = 0; k < u->Local.size(); ++k) facts_[u->First + k] = &u->Local.FactsOf(k);
      }
    } else {
      join();
    }
    // A unit whose summary is unchanged is checked alone: the ids it held
    // are those it holds, and nothing others read of them changed.
    for (std::size_t k = 0; k < built.size(); ++k) {
      unit* u = built[k];
      changed.push_back(u->Name);
      if (!fresh[k] && summary[k] == u->Summary) continue;
      reach.insert(reach.end(), held[k].begin(), held[k].end());
      reach.insert(reach.end(), u->IDs.begin(), u->IDs.end());
    }
    last_.Built = built.size();
    if (reordered) {
      check = order_;
    } else {
      std::unordered_set<unit*> marked(built.begin(), built.end());
      std::sort(reach.begin(), reach.end());
      reach.erase(std::unique(reach.begin(), reach.end()), reach.end());
      for (std::uint64_t h : reach)
        if (auto it = citing_.find(h); it != citing_.end())
          for (unit* u : it->second) marked.insert(u);
      for (unit* u : order_)
        if (marked.contains(u)) check.push_back(u);
    }
  }
  last_.Checked = check.size();

  // 7. The cross-document checks where an edit reaches, and every
  //    document's repeated id.
  //    Each unit's references read only the joined set: they are checked
  //    on several threads when there are many, a checker per batch.
  for (unit* u : check) cite(*u, false);
  const std::size_t batches = (check.size() + kBatchFiles - 1) / kBatchFiles;
  base::ParallelFor(batches, check.size() >= kParallelFiles, [&](std::size_t b) {
    check::Across across(r_.Set, facts_);
    std::vector<std::string_view> cited;
    for (std::size_t k = b * kBatchFiles; k < std::min(check.size(), (b + 1) * kBatchFiles); ++k) {
      unit* u = check[k];
      u->Cited.clear();
      for (std::size_t i = 0; i < u->Local.size(); ++i) {
        u->Refs[i].clear();
        cited.clear();
        across.References(u->First + i, u->Local.Refs(i), u->Refs[i], cited);
        for (std::string_view id : cited)
          if (!id.empty()) u->Cited.push_back(IDHash(id));
      }
      std::sort(u->Cited.begin(), u->Cited.end());
      u->Cited.erase(std::unique(u->Cited.begin(), u->Cited.end()), u->Cited.end());
    }
  });
  for (unit* u : check) {
    cite(*u, true);
    changed.push_back(u->Name);
  }
  check::Across across(r_.Set, facts_);
  diag::List repeated;
  for (unit* u : order_)
    for (std::size_t i = 0; i < u->Local.size(); ++i) {
      repeated.clear();
      across.RepeatedID(u->First + i, repeated);
      diag::List& was = u->Repeated[i];
      if (repeated.empty() && was.empty()) continue;
      const bool unchanged =
          repeated.size() == was.size() &&
          std::equal(repeated.begin(), repeated.end(), was.begin(), [](const auto& a, const auto& b) {
            return a.Message == b.Message && a.Line == b.Line && a.Col == b.Col;
          });
      if (unchanged) continue;
      was = repeated;
      changed.push_back(u->Name);
    }
  std::sort(changed.begin(), changed.end());
  changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
  return changed;
}

std::span<const diag::Diagnostic> Incremental::Findings(std::string_view name) const {
  Findings(name, found_);
  return found_;
}

void Incremental::Findings(std::string_view name, diag::List& out) const {
  out.clear();
  auto it = units_.find(name);
  if (it == units_.end()) return;
  const unit& u = *it->second;
  // In the order Compile gathers them, then sorted as it sorts them.
  Copy(out, u.Syntax);
  if (auto d = declared_.find(name); d != declared_.end()) Copy(out, d->second);
  Copy(out, u.Built.Diagnostics);
  for (const diag::List& l : u.Repeated) Copy(out, l);
  for (std::size_t i = 0; i < u.Local.size(); ++i) {
    Copy(out, u.Local.Tree(i));
    Copy(out, u.Refs[i]);
    Copy(out, u.Local.Items(i));
  }
  diag::Sort(out);
  SetEnds(out, u.Src.Content);
}

}  // namespace quarvel::compile
