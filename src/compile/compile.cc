#include "compile/compile.h"

#include <optional>

#include "base/embed.h"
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

void Append(diag::List& out, diag::List more) {
  out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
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
  std::vector<Source> Sources;
  schema::Registry Registry;
  profile::Registry Profiles;
  diag::List Diagnostics;  // of parsing and loading them; none unless the data is broken
};

const LoadedBuiltins& Loaded() {
  static const LoadedBuiltins loaded = [] {
    LoadedBuiltins b;
    for (auto& s : Builtins("modules", "module:")) b.Sources.push_back(std::move(s));
    for (auto& s : Builtins("profiles", "profile:")) b.Sources.push_back(std::move(s));
    // Read only once Sources is complete: positions view its names.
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
    for (std::string_view w : {"module", "profile", "closures"}) {
      if (!line.starts_with(w)) continue;
      if (line.size() == w.size()) return true;
      char next = line[w.size()];
      if (next == ' ' || next == '\t' || next == '"' || next == '#' || next == '\r') return true;
    }
  }
  return false;
}

// A document's default language: that of the profile of its first top-level
// scope field's value.
void DefaultLanguages(doc::Set& set, const profile::Registry& profiles) {
  for (doc::Document& d : set.Docs) {
    const doc::Entry* scope = d.Root.FieldByRole("scope");
    if (!scope) continue;
    const doc::Val* v = scope->Value();
    if (!v || v->Unresolved) continue;
    if (const profile::Profile* p = profiles.ForCode(v->Text)) d.DefaultLang = p->Lang;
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

Result Compile(std::vector<Source> sources) {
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
  std::vector<std::optional<syntax::Parsed>> parsed(r.Sources.size());
  for (std::size_t i = 0; i < r.Sources.size(); ++i)
    if (MayDeclare(r.Sources[i].Content)) parsed[i] = syntax::Parse(r.Sources[i].Name, r.Sources[i].Content);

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
  doc::Builder builder(r.Registry, r.Profiles);
  for (std::size_t i = 0; i < r.Sources.size(); ++i) {
    syntax::Parsed p = parsed[i] ? std::move(*parsed[i]) : syntax::Parse(r.Sources[i].Name, r.Sources[i].Content);
    parsed[i].reset();
    AddSyntaxErrors(p, out);
    builder.Add(p.File);
  }
  Append(out, std::move(declared));
  doc::Built built = builder.Finish();
  r.Set = std::move(built.Set);
  r.Set.Registry = &r.Registry;
  r.Set.Profiles = &r.Profiles;
  DefaultLanguages(r.Set, r.Profiles);
  Append(out, std::move(built.Diagnostics));
  Append(out, check::Run(r.Set));

  diag::Sort(out);
  return r;
}

bool Failed(const Result& r, bool strict) {
  diag::Counts c = diag::Count(r.Diagnostics);
  return c.Errors > 0 || (strict && c.Warnings > 0);
}

}  // namespace quarvel::compile
