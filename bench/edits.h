#ifndef QUARVEL_BENCH_EDITS_H_
#define QUARVEL_BENCH_EDITS_H_

// Edits a writer makes to a workspace, drawn at random, and the comparison
// of an incremental compile with a whole one after each: shared by the unit
// test and the fuzz target of compile::Incremental.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "compile/compile.h"
#include "compile/incremental.h"
#include "corpus.h"

namespace quarvel::bench {

// Files by name, in byte order (as a folder is collected), each with the
// version its text was given last.
struct EditedFiles {
  struct file {
    std::string Text;
    std::uint64_t Version = 0;
  };
  std::map<std::string, file> Files;
  std::uint64_t Next = 1;

  static EditedFiles Of(const Corpus& c) {
    EditedFiles w;
    for (const CorpusFile& f : c.Files) w.Files[f.Path] = {f.Content, w.Next++};
    return w;
  }
  std::vector<compile::Versioned> Sources() const {
    std::vector<compile::Versioned> out;
    for (const auto& [name, f] : Files) out.push_back({compile::Source::Viewing(name, f.Text), f.Version});
    return out;
  }
};

// Draws a number below bound (at least 1).
using Pick = std::function<std::uint64_t(std::uint64_t bound)>;

// Applies one edit drawn with pick: typing or deleting characters,
// inserting or removing a line, renaming an id (to a fresh one or to
// another document's), changing a date, adding or removing a reference,
// creating or deleting a file, now and then one that declares closures.
// Returns what it did, for a failure's message.
inline std::string Edit(EditedFiles& w, const Pick& pick) {
  if (w.Files.empty()) {
    w.Files["new/a.qvl"] = {"norm \"n-a\"\n  title \"A\"\n", w.Next++};
    return "created new/a.qvl";
  }
  auto nth = [&](std::size_t k) {
    auto it = w.Files.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(k % w.Files.size()));
    return it;
  };
  auto it = nth(pick(w.Files.size()));
  std::string& t = it->second.Text;
  auto lines = [](const std::string& s) {
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 0; i < s.size(); ++i)
      if (s[i] == '\n' && i + 1 < s.size()) starts.push_back(i + 1);
    return starts;
  };
  auto lineAt = [](const std::string& s, std::size_t at) {
    std::size_t end = s.find('\n', at);
    return end == std::string::npos ? s.size() : end + 1;
  };
  // A quoted id after one of the kind words, from any file.
  auto someID = [&]() -> std::string {
    const std::string& o = nth(pick(w.Files.size()))->second.Text;
    for (std::string_view k : {"norm \"", "procedure \"", "recipe \""}) {
      const std::size_t at = o.find(k);
      if (at == std::string::npos) continue;
      const std::size_t end = o.find('"', at + k.size());
      if (end != std::string::npos) return o.substr(at + k.size(), end - at - k.size());
    }
    return "nowhere/none";
  };
  const std::uint64_t what = pick(12);
  const std::string name = it->first;
  w.Next++;
  it->second.Version = w.Next;
  switch (what) {
    case 0: {  // typing
      static constexpr std::string_view kTyped = "ax 1\"-#\n\t";
      const std::size_t at = pick(t.size() + 1);
      t.insert(at, 1, kTyped[pick(kTyped.size())]);
      return "typed in " + name + " at " + std::to_string(at);
    }
    case 1: {  // deleting
      if (t.empty()) return "nothing to delete in " + name;
      const std::size_t at = pick(t.size());
      const std::size_t n = 1 + pick(3);
      t.erase(at, n);
      return "deleted in " + name + " at " + std::to_string(at);
    }
    case 2: {  // a line from another file
      const std::string& o = nth(pick(w.Files.size()))->second.Text;
      const auto ol = lines(o);
      const std::size_t from = ol[pick(ol.size())];
      const std::string line = o.substr(from, lineAt(o, from) - from);
      const auto tl = lines(t);
      t.insert(tl[pick(tl.size())], line.ends_with('\n') ? line : line + "\n");
      return "inserted a line in " + name;
    }
    case 3: {  // removing a line
      const auto tl = lines(t);
      const std::size_t from = tl[pick(tl.size())];
      t.erase(from, lineAt(t, from) - from);
      return "removed a line of " + name;
    }
    case 4: {  // renaming an id
      const std::size_t q = t.find('"');
      if (q == std::string::npos) return "no id in " + name;
      const std::size_t end = t.find('"', q + 1);
      if (end == std::string::npos) return "no id in " + name;
      const std::string to = pick(2) == 0 ? someID() : t.substr(q + 1, end - q - 1) + "x";
      t.replace(q + 1, end - q - 1, to);
      return "renamed in " + name + " to " + to;
    }
    case 5: {  // a date
      const std::size_t at = t.find(" 20", pick(t.size() + 1));
      if (at == std::string::npos || at + 11 > t.size()) return "no date in " + name;
      t[at + 4] = static_cast<char>('0' + pick(10));
      return "changed a date in " + name;
    }
    case 6: {  // adding a reference
      const auto tl = lines(t);
      const std::size_t at = tl.size() > 1 ? tl[1] : t.size();
      t.insert(at, "  grounded_in norm \"" + someID() + "\" article " + std::to_string(1 + pick(30)) + "\n");
      return "added a reference to " + name;
    }
    case 7: {  // removing a reference
      const std::size_t at = t.find("grounded_in");
      if (at == std::string::npos) return "no reference in " + name;
      const std::size_t from = t.rfind('\n', at);
      const std::size_t begin = from == std::string::npos ? 0 : from + 1;
      t.erase(begin, lineAt(t, at) - begin);
      return "removed a reference from " + name;
    }
    case 8: {  // a new file, a copy of another under a new name or id
      std::string copy = t;
      const std::string made = name.substr(0, name.size() - 4) + "-" + std::to_string(w.Next) + ".qvl";
      if (pick(2) == 0)
        if (const std::size_t q = copy.find('"'); q != std::string::npos) copy.insert(q + 1, "c");
      w.Files[made] = {std::move(copy), ++w.Next};
      return "created " + made;
    }
    case 9:  // deleting a file
      w.Files.erase(it);
      return "deleted " + name;
    case 10:
      if (pick(8) == 0) {  // declarations: everything is compiled again
        w.Files["decl/" + std::to_string(w.Next) + ".qvl"] = {"closures\n  day 2027-01-04 \"x\"\n", ++w.Next};
        return "created a closures file";
      }
      [[fallthrough]];
    default: {  // a line's first word changed, as a writer mistypes
      const auto tl = lines(t);
      const std::size_t from = tl[pick(tl.size())];
      std::size_t i = from;
      while (i < t.size() && t[i] == ' ') ++i;
      if (i < t.size() && t[i] != '\n') t[i] = static_cast<char>('a' + pick(26));
      return "mistyped a key in " + name;
    }
  }
}

// Updates inc with the files and compares every file's findings with a
// whole compile of the same texts, in order, and that every file whose
// findings differ from those of before (the last call's, in seen) is among
// those the update names. Returns "" when they agree, else what differs.
inline std::string Compare(compile::Incremental& inc, const EditedFiles& w,
                           std::map<std::string, diag::List>& seen) {
  const std::vector<std::string> changed = inc.Update(w.Sources());
  std::vector<compile::Source> copies;
  for (const auto& [name, f] : w.Files) copies.push_back(compile::Source{name, f.Text});
  const compile::Result whole = compile::Compile(std::move(copies));
  std::map<std::string, diag::List> want;
  for (const diag::Diagnostic& d : whole.Diagnostics) want[d.File].push_back(d);
  auto same = [](const diag::Diagnostic& a, const diag::Diagnostic& b) {
    const bool exact = a.Exact && b.Exact ? a.Exact->Line == b.Exact->Line && a.Exact->Col == b.Exact->Col &&
                                                a.Exact->EndLine == b.Exact->EndLine &&
                                                a.Exact->EndCol == b.Exact->EndCol && a.Exact->Text == b.Exact->Text
                                          : !a.Exact && !b.Exact;
    return a.File == b.File && a.Line == b.Line && a.Col == b.Col && a.EndLine == b.EndLine && a.EndCol == b.EndCol &&
           a.Code == b.Code && a.Message == b.Message && a.Fix == b.Fix && exact;
  };
  auto show = [](const diag::List& l) {
    std::string s;
    for (const diag::Diagnostic& d : l)
      s += "  " + std::to_string(d.Line) + ":" + std::to_string(d.Col) + " " + d.Code + " " + d.Message + "\n";
    return s;
  };
  std::map<std::string, diag::List> now;
  for (const auto& [name, f] : w.Files) {
    const auto got = inc.Findings(name);
    diag::List list(got.begin(), got.end());
    const diag::List& expect = want[name];
    if (list.size() != expect.size() || !std::equal(list.begin(), list.end(), expect.begin(), same))
      return name + ": incremental gave\n" + show(list) + "whole compile gave\n" + show(expect);
    now[name] = std::move(list);
  }
  for (const auto& [name, list] : want)
    if (!w.Files.contains(name) && !list.empty()) return name + ": findings of a file not compiled";
  auto named = [&](const std::string& n) { return std::binary_search(changed.begin(), changed.end(), n); };
  for (const auto& [name, list] : now) {
    auto was = seen.find(name);
    const bool differs = was == seen.end() ? !list.empty()
                                           : was->second.size() != list.size() ||
                                                 !std::equal(list.begin(), list.end(), was->second.begin(), same);
    if (differs && !named(name)) return name + ": findings changed but the update did not name it";
  }
  for (const auto& [name, list] : seen)
    if (!now.contains(name) && !list.empty() && !named(name)) return name + ": gone but the update did not name it";
  seen = std::move(now);
  return "";
}

}  // namespace quarvel::bench

#endif
