#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include <fmt/format.h>

#include "base/fs.h"
#include "base/quote.h"
#include "base/utf8.h"
#include "cmd/cmd.h"
#include "diag/codes.h"
#include "format/format.h"

namespace quarvel::cmd {

namespace {

// Rounds of fixing and compiling again: a fix may bring out another (a
// kind spelt right lets its keywords be checked).
constexpr int kRounds = 4;
// Fixes tried one by one in a round whose fixes together raised a new
// finding.
constexpr std::size_t kSingly = 16;

struct input {
  std::string name, path;
  std::size_t walked = compile::Found::kNamed;
  std::string before, now;
  int fixes = 0;
};

// A finding as the fix rounds compare them: positions move as words change
// length, the rest does not.
using key = std::tuple<std::string, std::string, std::string>;  // file, code, message
key KeyOf(const diag::Diagnostic& d) { return {d.File, d.Code, d.Message}; }

std::map<key, int> Tally(const diag::List& list) {
  std::map<key, int> n;
  for (const diag::Diagnostic& d : list) ++n[KeyOf(d)];
  return n;
}

// The byte offset in text of one-based line and column (in characters), or
// npos when the text has no such place.
std::size_t OffsetOf(std::string_view text, int line, int col) {
  syntax::Lines lines(text);
  std::string_view l;
  while (lines.Next(l)) {
    if (lines.Number() != line) continue;
    std::size_t i = 0;
    for (int c = 1; c < col; ++c) {
      if (i >= l.size()) return std::string_view::npos;
      i += base::DecodeRune(l, i).size;
    }
    return static_cast<std::size_t>(l.data() - text.data()) + i;
  }
  return std::string_view::npos;
}

// text with edits made, each once, last first; an edit that overlaps one
// already made, or that names no place in text, is left out. Returns how
// many were made.
int Apply(std::string& text, std::vector<const diag::Edit*> edits) {
  struct span {
    std::size_t from, to;
    const diag::Edit* e;
  };
  std::vector<span> spans;
  for (const diag::Edit* e : edits) {
    const std::size_t from = OffsetOf(text, e->Line, e->Col), to = OffsetOf(text, e->EndLine, e->EndCol);
    if (from == std::string_view::npos || to == std::string_view::npos || to < from) continue;
    spans.push_back({from, to, e});
  }
  std::sort(spans.begin(), spans.end(), [](const span& a, const span& b) { return a.from > b.from; });
  int made = 0;
  std::size_t limit = std::string_view::npos;  // where the edit made last starts
  for (const span& s : spans) {
    if (s.to > limit || (s.to == limit && s.from == limit)) continue;
    text.replace(s.from, s.to - s.from, s.e->Text);
    limit = s.from;
    ++made;
  }
  return made;
}

compile::Result CompileAll(const std::vector<input>& files) {
  std::vector<compile::Source> list;
  list.reserve(files.size());
  for (const input& f : files) list.push_back(compile::Source::Viewing(f.name, f.now, f.path));
  return compile::Compile(compile::Sources(std::move(list)));
}

// Whether after holds no finding that before did not, counting repeats.
bool NoneNew(const std::map<key, int>& before, const std::map<key, int>& after) {
  for (const auto& [k, n] : after) {
    auto it = before.find(k);
    if (it == before.end() || it->second < n) return false;
  }
  return true;
}

}  // namespace

int cmdFix(const Args& args, std::ostream& out, std::ostream& err) {
  FlagSet flags("fix");
  flags.Bool("diff", "print the changes as a diff; write nothing");
  switch (flags.Parse(reorder(args, {}), err)) {
    case FlagSet::Outcome::kHelp: return 0;
    case FlagSet::Outcome::kError: return 2;
    case FlagSet::Outcome::kOk: break;
  }
  if (flags.Args().empty()) {
    err << "quarvel fix: give at least one file or folder\n";
    return 2;
  }
  auto listed = compile::List(flags.Args());
  if (!listed) {
    base::WriteLine(err, "quarvel fix: " + listed.error() + '\n');
    return 2;
  }
  if (listed->empty()) {
    err << "quarvel fix: no .qvl files found\n";
    return 2;
  }
  std::vector<input> files;
  for (compile::Found& f : *listed) {
    auto read = base::ReadFile(f.Path);
    if (!read) {
      base::WriteLine(err, "quarvel fix: " + read.error() + '\n');
      return 2;
    }
    files.push_back({std::move(f.Name), std::move(f.Path), f.Walked, *read, std::move(*read), 0});
  }
  std::map<std::string_view, input*> byName;
  for (input& f : files) byName.emplace(f.name, &f);

  // Each round applies the exact fixes not tried before, all together when
  // that raises no finding that was not there, else each alone that raises
  // none.
  std::set<std::tuple<std::string, std::string, std::string, std::string>> tried;
  compile::Result r = CompileAll(files);
  for (int round = 0; round < kRounds; ++round) {
    std::set<std::string_view> broken;  // files with syntax errors: never rewritten
    for (const diag::Diagnostic& d : r.Diagnostics)
      if (d.Code == diag::code::kSyntax) broken.insert(d.File);
    std::vector<const diag::Diagnostic*> todo;
    for (const diag::Diagnostic& d : r.Diagnostics) {
      if (!d.Exact || broken.contains(d.File) || !byName.contains(d.File)) continue;
      if (!tried.contains({d.File, d.Code, d.Message, d.Exact->Text})) todo.push_back(&d);
    }
    if (todo.empty()) break;
    const std::map<key, int> was = Tally(r.Diagnostics);
    // Applies fixes to a copy of the texts: the copy and the fixes made in
    // each file.
    auto attempt = [&](std::span<const diag::Diagnostic* const> fixes) {
      std::vector<input> next = files;
      std::map<std::string_view, std::vector<const diag::Edit*>> edits;
      for (const diag::Diagnostic* d : fixes) edits[d->File].push_back(d->Exact.get());
      for (input& f : next)
        if (auto it = edits.find(f.name); it != edits.end()) f.fixes += Apply(f.now, it->second);
      return next;
    };
    auto tries = [&](const diag::Diagnostic* d) { tried.emplace(d->File, d->Code, d->Message, d->Exact->Text); };
    std::vector<input> next = attempt(todo);
    compile::Result after = CompileAll(next);
    if (NoneNew(was, Tally(after.Diagnostics))) {
      for (const diag::Diagnostic* d : todo) tries(d);
      files = std::move(next);
      r = std::move(after);
      continue;
    }
    // Together they raise something new: each alone, on what was kept, the
    // last in each file first, so that the places of those before it stay.
    bool kept = false;
    for (std::size_t k = 0; k < todo.size() && k < kSingly; ++k) {
      const std::size_t i = todo.size() - 1 - k;
      tries(todo[i]);
      const std::map<key, int> now = kept ? Tally(after.Diagnostics) : was;
      std::vector<input> one = attempt(std::span(&todo[i], 1));
      compile::Result tested = CompileAll(one);
      if (!NoneNew(now, Tally(tested.Diagnostics))) continue;
      // todo views r's findings: they stay until the round ends.
      files = std::move(one);
      after = std::move(tested);
      kept = true;
    }
    if (!kept) break;
    r = std::move(after);
  }

  int status = 0;
  for (const input& f : files) {
    if (f.now == f.before) continue;
    const std::string_view shown = ShownName(f.name, f.path);
    if (flags.GetBool("diff")) {
      out << format::Diff(shown, f.before, f.now);
      continue;
    }
    if (LinksOut(f.path, f.walked, flags.Args())) {
      base::WriteLine(err, "quarvel fix: not rewriting " + std::string(shown) + ": it links to a file outside " +
                               flags.Args()[f.walked] + '\n');
      status = 2;
      continue;
    }
    if (auto w = base::RewriteFile(f.path, f.now); !w) {
      base::WriteLine(err, "quarvel fix: " + w.error() + '\n');
      status = 2;
      continue;
    }
    base::WriteLine(out, fmt::format("{}: {} {}\n", shown, f.fixes, f.fixes == 1 ? "fix" : "fixes"));
  }
  if (!flags.GetBool("diff")) {
    const diag::Counts counts = diag::Count(r.Diagnostics);
    diag::WriteText(out, r.Diagnostics);
    out << fmt::format("{} files · {} errors · {} warnings · {} notes\n", r.Files, counts.Errors, counts.Warnings,
                       counts.Infos);
  }
  if (status != 0) return status;
  return r.Diagnostics.empty() ? 0 : 1;
}

}  // namespace quarvel::cmd
