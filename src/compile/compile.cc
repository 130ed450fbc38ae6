#include "compile/compile.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <span>

#include "base/embed.h"
#include "base/parallel.h"
#include "compile/batches.h"
#include "compile/steps.h"
#include "check/check.h"
#include "diag/codes.h"
#include "doc/build.h"
#include "syntax/lines.h"
#include "syntax/syntax.h"

namespace quarvel::compile {

namespace {

std::vector<Source> Builtins(std::string_view folder, std::string_view prefix) {
  std::vector<Source> out;
  for (const base::EmbeddedFile& f : base::EmbeddedDir(folder, ".qvl"))
    out.push_back(Source{std::string(prefix) + std::string(f.path), std::string(f.content)});
  return out;
}

using steps::AddSyntaxErrors;
using steps::Append;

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
  static constexpr std::string_view kWords[] = {"module", "profile", "closures"};
  unsigned found = 0;
  // The lines as the parser reads them, and the first word of each.
  for (std::size_t at = syntax::BomSize(text); at != std::string_view::npos;
       at = syntax::EndOfLine(text, at, syntax::Breaks::kLf).Next) {
    while (at < text.size() && text[at] == ' ') ++at;
    if (at == text.size()) break;
    const char c = text[at];
    if (c != 'm' && c != 'p' && c != 'c') continue;  // most lines: one byte tells
    const std::string_view rest = text.substr(at);
    for (unsigned k = 0; k < 3; ++k)
      if ((words & (1u << k)) != 0 && syntax::StartsWithWord(rest, kWords[k])) found |= 1u << k;
    if ((found & stop) != 0) break;
  }
  return found;
}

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

}  // namespace

namespace steps {

void AddSyntaxErrors(const syntax::Parsed& p, diag::List& out) {
  for (const syntax::Error& e : p.Errors)
    out.push_back(diag::Diagnostic{std::string(e.Pos.File), e.Pos.Line, e.Pos.Col, std::string(diag::code::kSyntax),
                                   e.Msg, "", e.Pos.Line, e.EndCol});
}

void Append(diag::List& out, diag::List&& more) {
  out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  diag::List().swap(more);
}

bool MayDeclare(std::string_view text) { return Declared(text, kEveryWord, kEveryWord) != 0; }

void LoadBuiltins(Result& r, const Preloaded* pre) {
  const LoadedBuiltins& builtins = Loaded();
  r.Builtins = builtins.Sources;
  r.Registry = schema::Registry::Over(pre ? pre->Registry : builtins.Registry);
  r.Profiles = builtins.Profiles.Clone();
  r.Diagnostics = builtins.Diagnostics;
}

Declaring ParseDeclaring(const Sources& sources, const Preloaded* pre, std::vector<int> preTree, bool parallel) {
  Declaring d;
  d.Pre = pre;
  d.PreTree = std::move(preTree);
  d.Parsed.resize(sources.size());
  std::atomic<bool> stray = false;  // a source besides the preloaded ones may declare a module
  base::ParallelFor(sources.size(), parallel, [&](std::size_t i) {
    if (d.Shared(i)) return;
    const std::string_view text = sources[i].Content;
    bool declares;
    if (pre) {
      const unsigned words = Declared(text, kEveryWord, kModuleWord);
      if (words & kModuleWord) stray = true;
      declares = words != 0;
    } else {
      declares = MayDeclare(text);
    }
    if (declares) d.Parsed[i] = std::make_unique<syntax::Parsed>(syntax::Parse(sources[i].Name, sources[i].Content));
  });
  d.Stray = stray;
  return d;
}

diag::List Declare(Result& r, const Declaring& trees) {
  // Preloaded files have their modules loaded, in order, and no other file
  // has any.
  diag::List declared;
  if (trees.Pre) declared = trees.Pre->Declared;
  const std::size_t n = trees.Parsed.size();
  for (std::size_t i = 0; i < n; ++i)
    if (const syntax::Parsed* p = trees.Parsed[i].get())
      Each(p->File, "module", [&](const syntax::Node& m) { Append(declared, r.Registry.Add(m, p->File.Name, false)); });
  for (std::size_t i = 0; i < n; ++i)
    if (const syntax::Parsed* p = trees.Tree(i))
      Each(p->File, "profile", [&](const syntax::Node& m) { Append(declared, r.Profiles.Add(m, p->File.Name, false)); });
  for (std::size_t i = 0; i < n; ++i)
    if (const syntax::Parsed* p = trees.Tree(i))
      Each(p->File, "closures", [&](const syntax::Node& m) { Append(declared, r.Profiles.AddClosures(m)); });
  return declared;
}

void DefaultLanguages(std::span<doc::Document> docs, const profile::Registry& profiles) {
  for (doc::Document& d : docs) {
    const doc::Entry* scope = d.Root.FieldByRole("scope");
    if (!scope) continue;
    const doc::Val* v = scope->Value();
    if (!v || v->Unresolved) continue;
    if (const profile::Profile* p = profiles.ForCode(v->Text())) d.DefaultLang = p->Lang;
  }
}

}  // namespace steps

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
  Batches batches(r.Sources);

  // 1-2. Built-in modules, then built-in profiles.
  steps::LoadBuiltins(r, pre);
  // 3. The sources that may declare something, parsed; a file with errors
  //    keeps the lines that parsed. Every other source is parsed in step 5,
  //    right before its documents are built, and freed right after, so
  //    that a large project never holds all of its trees at once.
  steps::Declaring trees = steps::ParseDeclaring(r.Sources, pre, std::move(preTree), batches.Parallel());
  if (trees.Stray) return Compile(std::move(r.Sources), nullptr);
  // 4. Declarations.
  diag::List declared = steps::Declare(r, trees);
  // 5-6. Documents, file by file in input order, with their default
  //      languages and the checks that read one document alone.
  Batches::Built built = batches.Build(
      r.Registry, r.Profiles, r.Set,
      [&](std::size_t i, syntax::Parser& parser, doc::Builder& builder, diag::List& syntax) {
        if (const syntax::Parsed* p = trees.Shared(i)) {
          steps::AddSyntaxErrors(*p, syntax);
          builder.Add(p->File);
          return;
        }
        syntax::Parsed p = trees.Parsed[i] ? std::move(*trees.Parsed[i]) : parser.Parse(r.Sources[i].Name, r.Sources[i].Content);
        trees.Parsed[i].reset();
        steps::AddSyntaxErrors(p, syntax);
        builder.Add(p.File);
        parser.Recycle(std::move(p.File));
      },
      [&](std::span<doc::Document> docs) { steps::DefaultLanguages(docs, r.Profiles); });
  // 7. The cross-document checks.
  r.Set.index();
  r.Set.Registry = &r.Registry;
  r.Set.Profiles = &r.Profiles;
  diag::List checked = check::Run(r.Set, built.Local, &r.Reached);
  batches.Checked(built);

  // The findings, joined once into a list of the exact size: syntax errors
  // before the declarations' findings, as if every file had been parsed
  // first, then the documents', then the checks'.
  diag::List& out = r.Diagnostics;
  std::size_t total = out.size() + declared.size() + checked.size();
  for (const diag::List& l : built.Syntax) total += l.size();
  for (const diag::List& l : built.Diagnostics) total += l.size();
  out.reserve(total);
  for (diag::List& l : built.Syntax) steps::Append(out, std::move(l));
  steps::Append(out, std::move(declared));
  for (diag::List& l : built.Diagnostics) steps::Append(out, std::move(l));
  steps::Append(out, std::move(checked));
  diag::Sort(out);
  SetEnds(out, r.Sources, r.Builtins);
  return r;
}

bool Failed(const Result& r, bool strict) {
  diag::Counts c = diag::Count(r.Diagnostics);
  return c.Errors > 0 || (strict && c.Warnings > 0);
}

}  // namespace quarvel::compile
