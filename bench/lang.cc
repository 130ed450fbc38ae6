// The language layer's answers at the size of a national catalogue: the
// reference index and the symbol table built once per compile, then
// workspace-symbol searches and find-references on the most cited norm and
// its most cited article, each the median of many runs. Then, on an
// incremental compile, what a request right after a keystroke costs: the
// index and table built afresh against patched for the edited file, with the
// references and code lens the editor asks for then.
//
//   build/bench/quarvel_gen 100000 1 DIR && build/bench/quarvel_lang DIR
//
// Not a test: it prints the figures and the 50 ms target of a search.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "compile/compile.h"
#include "compile/incremental.h"
#include "lang/query.h"
#include "lang/symbols.h"

namespace {

using namespace quarvel;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The median of runs calls of f, in milliseconds.
double Median(int runs, const std::function<void()>& f) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    f();
    t.push_back(Ms(Clock::now() - start));
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: quarvel_lang DIR [QUERY...]\n");
    return 2;
  }
  auto sources = compile::Collect({argv[1]});
  if (!sources) {
    std::fprintf(stderr, "quarvel_lang: %s\n", sources.error().c_str());
    return 1;
  }
  auto start = Clock::now();
  const compile::Result r = compile::Compile(std::move(*sources));
  std::printf("compile              %9.1f ms  (%zu documents)\n", Ms(Clock::now() - start), r.Set.Docs.size());
  start = Clock::now();
  const lang::Index index(r);
  std::printf("reference index      %9.1f ms\n", Ms(Clock::now() - start));
  start = Clock::now();
  const lang::SymbolTable symbols(r);
  std::printf("symbol table         %9.1f ms  (%zu symbols)\n", Ms(Clock::now() - start), symbols.size());

  std::vector<std::string> queries;
  for (int i = 2; i < argc; ++i) queries.emplace_back(argv[i]);
  if (queries.empty()) queries = {"mx/", "norma-1", "nrm12", "article 3", "Ley", "zzzz"};
  double worst = 0;
  for (const std::string& q : queries) {
    std::size_t found = 0;
    const double ms = Median(21, [&] { found = symbols.Search(q, 200).size(); });
    worst = std::max(worst, ms);
    std::printf("workspace/symbol %-12s %6.2f ms  (%zu shown)\n", ("\"" + q + "\"").c_str(), ms, found);
  }
  std::printf("slowest search       %9.2f ms  target 50 ms: %s\n", worst, worst <= 50 ? "ok" : "MISSED");

  // The most cited document and its most cited part.
  lang::Target doc, part;
  std::size_t most = 0, mostPart = 0;
  for (const doc::Document& d : r.Set.Docs) {
    const lang::Target t{&d, nullptr};
    if (const std::size_t n = index.Count(t); n > most) {
      most = n;
      doc = t;
    }
  }
  if (doc.Doc)
    for (const doc::Entry& c : doc.Doc->Root.Children())
      if (c.El->Shape == schema::Shape::kPart)
        if (const std::size_t n = index.Count({doc.Doc, &c}); n > mostPart) {
          mostPart = n;
          part = {doc.Doc, &c};
        }
  for (const auto& [name, t] : {std::pair{"document", doc}, std::pair{"part", part}}) {
    if (!t.Doc) continue;
    std::size_t n = 0;
    const double ms = Median(11, [&] { n = lang::References(index, t, true).size(); });
    std::printf("references %-8s %9.2f ms  (%zu places, %.*s)\n", name, ms, n, static_cast<int>(t.Doc->ID.size()),
                t.Doc->ID.data());
  }

  // A keystroke in a title of the most cited document's file and of an
  // ordinary one, in turn, on an incremental compile of the same sources.
  if (!doc.Doc) return 0;
  std::vector<std::string> names, texts;
  for (const compile::Source& s : r.Sources) names.emplace_back(s.Name), texts.emplace_back(s.Content);
  std::vector<std::uint64_t> versions(names.size(), 1);
  auto inputs = [&] {
    std::vector<compile::Versioned> out;
    for (std::size_t i = 0; i < names.size(); ++i)
      out.push_back({compile::Source::Viewing(names[i], texts[i]), versions[i]});
    return out;
  };
  std::size_t cited = 0;
  while (cited < names.size() && names[cited] != doc.Doc->File) ++cited;
  compile::Incremental inc;
  inc.Update(inputs());
  const compile::Result& cur = inc.Current();
  lang::Index patched(cur);
  lang::SymbolTable patchedSymbols(cur);
  // References of the file's first document and the code lens of the file
  // (a count for each document and part it declares).
  auto ask = [&](const lang::Index& x, std::size_t file) {
    std::size_t n = 0;
    bool first = true;
    for (const auto& [t, span] : lang::Declared(cur, names[file])) {
      n += x.Count(t);
      if (first && !t.Part) n += lang::References(x, t, true).size();
      first = false;
    }
    return n;
  };
  for (const auto& [what, file] : {std::pair{"cited", cited}, std::pair{"ordinary", names.size() / 2}}) {
    if (file >= names.size()) continue;
    std::size_t a = 0, b = 0;
    constexpr int kRuns = 7;
    std::vector<double> fs, ps, ks;
    for (int run = 0; run < kRuns; ++run) {
      std::string& t = texts[file];
      const std::size_t at = t.find("title \"");
      if (at == std::string::npos) break;
      t = t.substr(0, at + 7) + "x" + t.substr(at + 7);
      ++versions[file];
      auto start = Clock::now();
      inc.Update(inputs());
      ks.push_back(Ms(Clock::now() - start));
      if (!inc.Last().Kept) {
        std::printf("keystroke in %s did not keep the documents in place\n", names[file].c_str());
        return 1;
      }
      start = Clock::now();
      patched.Patch(inc.Last().Rebuilt);
      patchedSymbols.Patch(inc.Last().Rebuilt);
      a = ask(patched, file);
      ps.push_back(Ms(Clock::now() - start));
      start = Clock::now();
      const lang::Index x(cur);
      const lang::SymbolTable y(cur);
      b = ask(x, file);
      fs.push_back(Ms(Clock::now() - start));
      if (a != b) {
        std::printf("patched index answers %zu, fresh %zu\n", a, b);
        return 1;
      }
    }
    if (fs.empty()) continue;
    for (auto* v : {&fs, &ps, &ks}) std::sort(v->begin(), v->end());
    std::printf("keystroke, %-8s file: update %6.2f ms; then index, symbols, lens, references: fresh %7.2f ms, patched %6.2f ms\n",
                what, ks[ks.size() / 2], fs[fs.size() / 2], ps[ps.size() / 2]);
  }
  return 0;
}
