#include "compile/compile.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>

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
      if (s.Name.starts_with("module:"))
        Each(p.File, "module", [&](const syntax::Node& n) { Append(b.Diagnostics, b.Registry.Add(n, p.File.Name, true)); });
      if (s.Name.starts_with("profile:"))
        Each(p.File, "profile", [&](const syntax::Node& n) { Append(b.Diagnostics, b.Profiles.Add(n, p.File.Name, true)); });
    }
    return b;
  }();
  return loaded;
}

// Whether a source may hold a top-level "module", "profile" or "closures"
// line: some line whose first word, after its indentation, is one of them.
// Never false for a source that has one; true now and then for one that
// only has such a word first on a nested line.
bool MayDeclare(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = text.substr(at, nl - at);
    at = nl + 1;
    std::size_t b = line.find_first_not_of(' ');
    if (b == std::string_view::npos) continue;
    line.remove_prefix(b);
    if (line[0] != 'm' && line[0] != 'p' && line[0] != 'c') continue;  // most lines: one byte tells
    for (std::string_view w : {"module", "profile", "closures"}) {
      if (!line.starts_with(w)) continue;
      if (line.size() == w.size()) return true;
      char next = line[w.size()];
      if (next == ' ' || next == '\t' || next == '"' || next == '#' || next == '\r') return true;
    }
  }
  return false;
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
void DefaultLanguages(doc::Set& set, const profile::Registry& profiles) {
  for (doc::Document& d : set.Docs) {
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
  Set.Registry = &Registry;
  Set.Profiles = &Profiles;
  return *this;
}

std::vector<Source> BuiltinModules() { return Builtins("modules", "module:"); }
std::vector<Source> BuiltinProfiles() { return Builtins("profiles", "profile:"); }

Result Compile(Sources sources) {
  Result r;
  r.Files = static_cast<int>(sources.size());
  // Sources are stored before anything is parsed: every position made from
  // here on views a name held by the result.
  r.Sources = std::move(sources);
  // 1-2. Built-in modules, then built-in profiles, as loaded once per
  //      process.
  const LoadedBuiltins& builtins = Loaded();
  r.Builtins = builtins.Sources;
  r.Registry = schema::Registry::Over(builtins.Registry);
  r.Profiles = builtins.Profiles.Clone();
  diag::List& out = r.Diagnostics;
  out = builtins.Diagnostics;

  // 3. Parse the given sources that may declare something; a file with
  //    errors keeps the lines that parsed. Every other source is parsed in
  //    step 5, right before its documents are built, and freed right after,
  //    so that a large project never holds all of its trees at once.
  const bool parallel = Parallel(r.Sources);
  std::vector<std::unique_ptr<syntax::Parsed>> parsed(r.Sources.size());
  base::ParallelFor(r.Sources.size(), parallel, [&](std::size_t i) {
    if (MayDeclare(r.Sources[i].Content))
      parsed[i] = std::make_unique<syntax::Parsed>(syntax::Parse(r.Sources[i].Name, r.Sources[i].Content));
  });

  // 4. Declarations: every "module" line, then every "profile", then every
  //    "closures", so that no declaration depends on the order of files.
  diag::List declared;
  for (const auto& p : parsed)
    if (p) Each(p->File, "module", [&](const syntax::Node& n) { Append(declared, r.Registry.Add(n, p->File.Name, false)); });
  for (const auto& p : parsed)
    if (p) Each(p->File, "profile", [&](const syntax::Node& n) { Append(declared, r.Profiles.Add(n, p->File.Name, false)); });
  for (const auto& p : parsed)
    if (p) Each(p->File, "closures", [&](const syntax::Node& n) { Append(declared, r.Profiles.AddClosures(n)); });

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
  };
  std::mutex idleLock;
  std::vector<std::unique_ptr<worker>> idle;
  base::ParallelFor(batches, parallel, [&](std::size_t b) {
    std::unique_ptr<worker> w;
    {
      std::lock_guard lock(idleLock);
      if (!idle.empty()) {
        w = std::move(idle.back());
        idle.pop_back();
      }
    }
    if (!w) w = std::make_unique<worker>(worker{{}, parallel ? base::Arena::Huge() : base::Arena()});
    doc::Builder builder(r.Registry, r.Profiles, std::move(w->arena));
    const std::size_t end = std::min(r.Sources.size(), (b + 1) * kBatchFiles);
    for (std::size_t i = b * kBatchFiles; i < end; ++i) {
      syntax::Parsed p = parsed[i] ? std::move(*parsed[i]) : w->parser.Parse(r.Sources[i].Name, r.Sources[i].Content);
      parsed[i].reset();
      AddSyntaxErrors(p, done[b].syntax);
      builder.Add(p.File);
      w->parser.Recycle(std::move(p.File));
    }
    done[b].built = builder.Take();
    w->arena = std::move(done[b].built.Set.Arena);  // the records stay where they are
    std::lock_guard lock(idleLock);
    idle.push_back(std::move(w));
  });
  for (auto& w : idle) {
    w->arena.ReleaseTail();
    r.Set.Arena.Append(std::move(w->arena));
  }
  idle.clear();
  // The findings are gathered in their lists and joined once, into a list
  // of the exact size: a large project has tens of thousands of them.
  std::vector<diag::List> syntaxFound, built;
  syntaxFound.reserve(done.size());
  built.reserve(done.size());
  std::size_t docs = 0;
  for (const batch& b : done) docs += b.built.Set.Docs.size();
  r.Set.Docs.reserve(docs);
  for (batch& b : done) {
    syntaxFound.push_back(std::move(b.syntax));
    built.push_back(std::move(b.built.Diagnostics));
    r.Set.Append(std::move(b.built.Set));
  }
  done.clear();
  r.Set.index();
  r.Set.Registry = &r.Registry;
  r.Set.Profiles = &r.Profiles;
  DefaultLanguages(r.Set, r.Profiles);
  diag::List checked = check::Run(r.Set);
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
