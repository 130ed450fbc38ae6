// The language layer's answers at the size of a national catalogue: the
// reference index and the symbol table built once per compile, then
// workspace-symbol searches and find-references on the most cited norm and
// its most cited article, each the median of many runs.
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
  return 0;
}
