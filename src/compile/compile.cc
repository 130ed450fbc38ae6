#include "compile/compile.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <span>

#include "base/embed.h"
#include "base/parallel.h"
#include "check/check.h"
#include "diag/codes.h"
#include "doc/build.h"
#include "syntax/syntax.h"

namespace quarvel::compile {

namespace {

std::vector<Source> Builtins(std::string_view folder, std::string_view prefix) {
  std::vector<Source> out;
  for (const base::EmbeddedFile& f : base::EmbeddedDir(folder, ".qvl"))
    out.push_back(Source{std::string(prefix) + std::string(f.path), std::string(f.content)});
  return out;
}

void Append(diag::List& out, diag::List&& more) {
  out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  diag::List().swap(more);
}

void AddSyntaxErrors(const syntax::Parsed& p, diag::List& out) {
  for (const syntax::Error& e : p.Errors)
    out.push_back(diag::Diagnostic{std::string(e.Pos.File), e.Pos.Line, e.Pos.Col,
                                   std::string(diag::code::kSyntax), e.Msg, ""});
}

// Hands every top-level line with the keyword to load.
template <typename Load>
void Each(const syntax::File& f, std::string_view keyword, Load load) {
  for (const syntax::Node* n : f.Nodes)
    if (n->Key.Text == keyword) load(*n);
}

// The built-in modules and profiles, loaded once per process: their texts
// are part of the program, so every compile would load the same registries
// (a quarvel_check call of the MCP server spends most of its time on them
// otherwise). A compile's module registry is layered over the one loaded
// here; its profiles start from a copy, since closures may add to a
// built-in calendar. Positions in them view the names held here, which live
// as long as the program; nothing changes them after they are made.
struct LoadedBuiltins {
  std::deque<std::string> Names;  // what Sources' names view
  std::vector<Source> Sources;    // viewing Names and the program's own data
  schema::Registry Registry;
  profile::Registry Profiles;
  diag::List Diagnostics;  // of parsing and loading them; none unless the data is broken
  std::vector<syntax::Parsed> ModuleTrees;  // of the module sources, in order, for Preload
};

const LoadedBuiltins& Loaded() {
  static const LoadedBuiltins loaded = [] {
    LoadedBuiltins b;
    for (auto [folder, prefix] : {std::pair{"modules", "module:"}, std::pair{"profiles", "profile:"}})
      for (const base::EmbeddedFile& f : base::EmbeddedDir(folder, ".qvl")) {
        b.Names.push_back(std::string(prefix) + std::string(f.path));
        b.Sources.push_back(Source::Viewing(b.Names.back(), f.content));
      }
    for (const Source& s : b.Sources) {
      syntax::Parsed p = syntax::Parse(s.Name, s.Content);
      AddSyntaxErrors(p, b.Diagnostics);
      if (s.Name.starts_with("module:")) {
        Each(p.File, "module", [&](const syntax::Node& n) { Append(b.Diagnostics, b.Registry.Add(n, p.File.Name, true)); });
        b.ModuleTrees.push_back(std::move(p));
        continue;
      }
      if (s.Name.starts_with("profile:"))
        Each(p.File, "profile", [&](const syntax::Node& n) { Append(b.Diagnostics, b.Profiles.Add(n, p.File.Name, true)); });
    }
    return b;
  }();
  return loaded;
}

// The declaring words a source may hold on a top-level line, as bits: each
// of words that is the first word of some line after its indentation, found
// up to the first of stop. Never misses a word that keys a top-level line;
// now and then holds one that only keys a nested line.
enum : unsigned { kModuleWord = 1, kProfileWord = 2, kClosuresWord = 4, kEveryWord = 7 };
unsigned Declared(std::string_view text, unsigned words, unsigned stop) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  static constexpr std::string_view kWords[] = {"module", "profile", "closures"};
  unsigned found = 0;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    while (p < end && *p == ' ') ++p;
    if (p == end) break;
    if (*p == 'm' || *p == 'p' || *p == 'c') {  // most lines: one byte tells
      const std::string_view rest(p, static_cast<std::size_t>(end - p));
      for (unsigned k = 0; k < 3; ++k) {
        const std::string_view w = kWords[k];
        if ((words & (1u << k)) == 0 || !rest.starts_with(w)) continue;
        const char next = rest.size() == w.size() ? '\n' : rest[w.size()];
        if (next == '\n' || next == ' ' || next == '\t' || next == '"' || next == '#' || next == '\r') found |= 1u << k;
      }
      if ((found & stop) != 0) break;
    }
    const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    if (lf == nullptr) break;
    p = static_cast<const char*>(lf) + 1;
  }
  return found;
}

// Whether a source may hold a top-level "module", "profile" or "closures"
// line.
bool MayDeclare(std::string_view text) { return Declared(text, kEveryWord, kEveryWord) != 0; }

// For each source, the index of its tree in preloaded, or -1: preloaded's
// files matched in order to sources of the same name and bytes. Empty when
// some file finds no match. Step 3 sees to it that no other source may
// declare a module.
std::vector<int> TreesFor(const Preloaded& preloaded, const Sources& sources) {
  std::vector<int> trees(sources.size(), -1);
  std::size_t k = 0;
  for (std::size_t i = 0; i < sources.size() && k < preloaded.Files.size(); ++i) {
    const Source& s = sources[i];
    const Source& p = preloaded.Files[k];
    if (s.Name == p.Name && s.Content == p.Content) trees[i] = static_cast<int>(k++);
  }
  if (k < preloaded.Files.size() || sources.empty()) return {};
  return trees;
}

// Files per batch of step 5: enough to make handing out a batch cheap,
// few enough that the batches spread over every thread.
constexpr std::size_t kBatchFiles = 16;

// Whether a compile is worth running on several threads: starting them costs
// more than parsing a few small files (an MCP call on a small project).
bool Parallel(const Sources& sources) {
  if (sources.size() < 2 * kBatchFiles) return false;
  std::size_t bytes = 0;
  for (const Source& s : sources) bytes += s.Content.size();
  return bytes >= (1u << 20);
}

// A document's default language: that of the profile of its first top-level
// scope field's value.
void DefaultLanguages(std::span<doc::Document> docs, const profile::Registry& profiles) {
  for (doc::Document& d : docs) {
    const doc::Entry* scope = d.Root.FieldByRole("scope");
    if (!scope) continue;
    const doc::Val* v = scope->Value();
    if (!v || v->Unresolved) continue;
    if (const profile::Profile* p = profiles.ForCode(v->Text())) d.DefaultLang = p->Lang;
  }
}

}  // namespace

Result& Result::operator=(Result&& o) noexcept {
  Files = o.Files;
  Sources = std::move(o.Sources);
  Builtins = std::move(o.Builtins);
  Registry = std::move(o.Registry);
  Profiles = std::move(o.Profiles);
  Set = std::move(o.Set);
  Diagnostics = std::move(o.Diagnostics);
  Reached = std::move(o.Reached);
  Kept = std::move(o.Kept);
  Set.Registry = &Registry;
  Set.Profiles = &Profiles;
  return *this;
}

std::vector<Source> BuiltinModules() { return Builtins("modules", "module:"); }
std::vector<Source> BuiltinProfiles() { return Builtins("profiles", "profile:"); }

std::vector<std::size_t> ModuleFiles(const std::vector<Source>& sources) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < sources.size(); ++i)
    if (Declared(sources[i].Content, kModuleWord, kModuleWord) != 0) out.push_back(i);
  return out;
}

std::shared_ptr<const Preloaded> Preload(std::vector<Source> files) {
  auto p = std::make_shared<Preloaded>();
  p->Files = std::move(files);
  p->Trees.reserve(p->Files.size());
  for (const Source& f : p->Files) p->Trees.push_back(syntax::Parse(f.Name, f.Content));
  // The built-in modules again, as Loaded() took them, so that the registry
  // needs no layer under it; what loading them reports is part of every
  // compile's diagnostics already.
  for (const syntax::Parsed& t : Loaded().ModuleTrees)
    Each(t.File, "module", [&](const syntax::Node& n) { p->Registry.Add(n, t.File.Name, true); });
  for (const syntax::Parsed& t : p->Trees)
    Each(t.File, "module", [&](const syntax::Node& n) { Append(p->Declared, p->Registry.Add(n, t.File.Name, false)); });
  return p;
}

Result Compile(Sources sources) { return Compile(std::move(sources), nullptr); }

Result Compile(Sources sources, std::shared_ptr<const Preloaded> preloaded) {
  Result r;
  r.Files = static_cast<int>(sources.size());
  // Sources are stored before anything is parsed: every position made from
  // here on views a name held by the result.
  r.Sources = std::move(sources);
  // The preloaded trees of the module files, by source; none when preloaded
  // does not hold exactly this compile's module files.
  std::vector<int> preTree;
  if (preloaded) preTree = TreesFor(*preloaded, r.Sources);
  const Preloaded* pre = preTree.empty() ? nullptr : preloaded.get();
  if (pre) r.Kept = std::move(preloaded);
  // 1-2. Built-in modules, then built-in profiles, as loaded once per
  //      process (with preloaded module files, the built-in modules come
  //      with them).
  const LoadedBuiltins& builtins = Loaded();
  r.Builtins = builtins.Sources;
  r.Registry = schema::Registry::Over(pre ? pre->Registry : builtins.Registry);
  r.Profiles = builtins.Profiles.Clone();
  diag::List& out = r.Diagnostics;
  out = builtins.Diagnostics;

  // 3. Parse the given sources that may declare something; a file with
  //    errors keeps the lines that parsed. Every other source is parsed in
  //    step 5, right before its documents are built, and freed right after,
  //    so that a large project never holds all of its trees at once.
  //    A preloaded file keeps its tree, shared with other compiles.
  const bool parallel = Parallel(r.Sources);
  if (parallel) ::malloc_trim(0);  // what reading them left free goes back before the documents are built
  std::vector<std::unique_ptr<syntax::Parsed>> parsed(r.Sources.size());
  auto shared = [&](std::size_t i) -> const syntax::Parsed* {
    return pre && preTree[i] >= 0 ? &pre->Trees[static_cast<std::size_t>(preTree[i])] : nullptr;
  };
  std::atomic<bool> strayModule = false;  // a source besides the preloaded ones may declare a module
  base::ParallelFor(r.Sources.size(), parallel, [&](std::size_t i) {
    if (shared(i)) return;
    const std::string_view text = r.Sources[i].Content;
    bool declares;
    if (pre) {
      const unsigned words = Declared(text, kEveryWord, kModuleWord);
      if (words & kModuleWord) strayModule = true;
      declares = words != 0;
    } else {
      declares = MayDeclare(text);
    }
    if (declares)
      parsed[i] = std::make_unique<syntax::Parsed>(syntax::Parse(r.Sources[i].Name, r.Sources[i].Content));
  });
  if (strayModule) return Compile(std::move(r.Sources), nullptr);
  auto tree = [&](std::size_t i) -> const syntax::Parsed* { return parsed[i] ? parsed[i].get() : shared(i); };

  // 4. Declarations: every "module" line, then every "profile", then every
  //    "closures", so that no declaration depends on the order of files.
  //    Preloaded files have their modules loaded, in order, and no other
  //    file has any.
  diag::List declared;
  if (pre) declared = pre->Declared;
  for (std::size_t i = 0; i < r.Sources.size(); ++i)
    if (const syntax::Parsed* p = parsed[i].get())
      Each(p->File, "module", [&](const syntax::Node& n) { Append(declared, r.Registry.Add(n, p->File.Name, false)); });
  for (std::size_t i = 0; i < r.Sources.size(); ++i)
    if (const syntax::Parsed* p = tree(i))
      Each(p->File, "profile", [&](const syntax::Node& n) { Append(declared, r.Profiles.Add(n, p->File.Name, false)); });
  for (std::size_t i = 0; i < r.Sources.size(); ++i)
    if (const syntax::Parsed* p = tree(i))
      Each(p->File, "closures", [&](const syntax::Node& n) { Append(declared, r.Profiles.AddClosures(n)); });

  // 5-7. Documents, file by file in input order, their default languages,
  //      then the cross-document checks. Syntax errors are listed before the
  //      declarations' findings, as if every file had been parsed first.
  //      Files are parsed and built in batches on several threads, each
  //      batch with its own builder, and the batches are joined in input
  //      order: building a document needs nothing from any other file, and
  //      joining in order gives the same set and the same diagnostics, in
  //      the same order, as building the files one after the other.
  struct batch {
    diag::List syntax;  // the syntax errors of its files, in order
    doc::Built built;
    check::Local local;  // its documents' own checks, made while they are in cache
    bool ready = false;  // built, its documents not yet joined; under joinLock
  };
  const std::size_t batches = (r.Sources.size() + kBatchFiles - 1) / kBatchFiles;
  std::vector<batch> done(batches);
  // What a thread keeps from one batch to the next: a parser, whose last
  // tree's memory serves the next file, and the arena the batches' records
  // go in. A large compile's arenas use huge pages; at most one worker per
  // thread exists at a time.
  struct worker {
    syntax::Parser parser;
    base::Arena arena;
    base::Arena scratch;  // what the checks keep of the batches until the set is checked
  };
  std::mutex idleLock;
  std::vector<std::unique_ptr<worker>> idle;
  std::atomic<std::size_t> begun = 0;  // batches taken by a thread
  std::mutex joinLock;
  std::size_t joined = 0;  // the leading batches whose documents are in r.Set
  // A file holds one document, usually; room the list does not fill is
  // never touched.
  r.Set.Docs.reserve(r.Sources.size() + r.Sources.size() / 8);
  base::ParallelFor(batches, parallel, [&](std::size_t b) {
    const std::size_t taken = begun.fetch_add(1, std::memory_order_relaxed) + 1;
    std::unique_ptr<worker> w;
    {
      std::lock_guard lock(idleLock);
      if (!idle.empty()) {
        w = std::move(idle.back());
        idle.pop_back();
      }
    }
    if (!w) w = std::make_unique<worker>(worker{{}, parallel ? base::Arena::Huge() : base::Arena(), base::Arena(4096)});
    // The last eighth of the batches, when memory peaks, goes in small
    // pages: a thread's huge page started then would be resident whole
    // however little of it they fill, and so is the untouched rest of the
    // one it is filling (a few megabytes of faults rather than a huge page
    // per thread at the peak).
    if (parallel && taken * 8 > batches * 7) w->arena.EndHuge();
    doc::Builder builder(r.Registry, r.Profiles, std::move(w->arena));
    const std::size_t end = std::min(r.Sources.size(), (b + 1) * kBatchFiles);
    for (std::size_t i = b * kBatchFiles; i < end; ++i) {
      if (const syntax::Parsed* p = shared(i)) {
        AddSyntaxErrors(*p, done[b].syntax);
        builder.Add(p->File);
        continue;
      }
      syntax::Parsed p = parsed[i] ? std::move(*parsed[i]) : w->parser.Parse(r.Sources[i].Name, r.Sources[i].Content);
      parsed[i].reset();
      AddSyntaxErrors(p, done[b].syntax);
      builder.Add(p.File);
      w->parser.Recycle(std::move(p.File));
    }
    done[b].built = builder.Take();
    // What needs nothing from other files is done while the records are in
    // cache.
    DefaultLanguages(done[b].built.Set.Docs, r.Profiles);
    done[b].local = check::Local::Of(done[b].built.Set.Docs, w->scratch);
    w->arena = std::move(done[b].built.Set.Arena);  // the records stay where they are
    // The documents join the set as soon as every batch before theirs has:
    // the batches' lists are freed as they go, rather than all held at the
    // end beside the joined list.
    {
      std::lock_guard lock(joinLock);
      done[b].ready = true;
      for (; joined < batches && done[joined].ready; ++joined) {
        r.Set.Append(std::move(done[joined].built.Set));
        done[joined].built.Set = {};
      }
    }
    std::lock_guard lock(idleLock);
    idle.push_back(std::move(w));
  });
  std::vector<base::Arena> scratch;
  for (auto& w : idle) {
    w->arena.ReleaseTail();
    r.Set.Arena.Append(std::move(w->arena));
    scratch.push_back(std::move(w->scratch));
  }
  idle.clear();
  // The findings are gathered in their lists and joined once, into a list
  // of the exact size: a large project has tens of thousands of them.
  std::vector<diag::List> syntaxFound, built;
  syntaxFound.reserve(done.size());
  built.reserve(done.size());
  std::vector<check::Local> local;
  local.reserve(done.size());
  for (batch& b : done) {
    syntaxFound.push_back(std::move(b.syntax));
    built.push_back(std::move(b.built.Diagnostics));
    local.push_back(std::move(b.local));
  }
  done.clear();
  // The threads' parse trees and the batches' lists are freed by now, in
  // the threads' own malloc arenas, where nothing made from here on would
  // reuse them: they go back to the system rather than stay resident.
  if (parallel) ::malloc_trim(0);
  r.Set.index();
  r.Set.Registry = &r.Registry;
  r.Set.Profiles = &r.Profiles;
  diag::List checked = check::Run(r.Set, local, &r.Reached);
  // Freed before the findings are joined into a list of their own: the
  // threads' rooms go back to the system whole.
  std::vector<check::Local>().swap(local);
  scratch.clear();
  if (parallel) ::malloc_trim(0);
  std::size_t total = out.size() + declared.size() + checked.size();
  for (const diag::List& l : syntaxFound) total += l.size();
  for (const diag::List& l : built) total += l.size();
  out.reserve(total);
  for (diag::List& l : syntaxFound) Append(out, std::move(l));
  Append(out, std::move(declared));
  for (diag::List& l : built) Append(out, std::move(l));
  Append(out, std::move(checked));

  diag::Sort(out);
  return r;
}

bool Failed(const Result& r, bool strict) {
  diag::Counts c = diag::Count(r.Diagnostics);
  return c.Errors > 0 || (strict && c.Warnings > 0);
}

}  // namespace quarvel::compile
