// Micro benchmarks of the compile's stages and of the helpers that commands
// call in loops. Not part of the test run: build the quarvel_bench target and
// run build/bench/quarvel_bench (see bench/run for the whole-process figures).

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/date.h"
#include "check/check.h"
#include "compile/compile.h"
#include "corpus.h"
#include "doc/build.h"
#include "format/format.h"
#include "html/highlight.h"
#if __has_include("html/html.h")
#include "html/html.h"
#endif
#include "starter/starter.h"
#include "syntax/syntax.h"
#include "syntax/tokens.h"

namespace {

using namespace quarvel;

// The 1,000-document corpus as compile sources, made once.
const std::vector<compile::Source>& Sources() {
  static const std::vector<compile::Source> s = [] {
    std::vector<compile::Source> out;
    for (bench::CorpusFile& f : bench::Generate(1000, 1).Files)
      out.push_back({std::move(f.Path), std::move(f.Content)});
    return out;
  }();
  return s;
}

std::size_t Bytes(const std::vector<compile::Source>& s) {
  std::size_t n = 0;
  for (const compile::Source& x : s) n += x.Content.size();
  return n;
}

void SetBytes(benchmark::State& st, std::size_t per_iteration) {
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * per_iteration));
}

void BM_Parse(benchmark::State& st) {
  const auto& src = Sources();
  for (auto _ : st) {
    for (const compile::Source& s : src) benchmark::DoNotOptimize(syntax::Parse(s.Name, s.Content));
  }
  SetBytes(st, Bytes(src));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

// The token stream of every source (its line table, tokens and comments), as
// the formatter and the highlighter read it.
void BM_TokenStream(benchmark::State& st) {
  const auto& src = Sources();
  for (auto _ : st) {
    for (const compile::Source& s : src) benchmark::DoNotOptimize(syntax::TokenStream(s.Content));
  }
  SetBytes(st, Bytes(src));
}
BENCHMARK(BM_TokenStream)->Unit(benchmark::kMillisecond);

// Registries of the built-ins only, and the corpus parsed against them.
struct Parsed {
  compile::Result builtins = compile::Compile({});
  std::vector<syntax::Parsed> parsed;
  std::vector<const syntax::File*> files;
  Parsed() {
    for (const compile::Source& s : Sources()) parsed.push_back(syntax::Parse(s.Name, s.Content));
    for (const syntax::Parsed& p : parsed) files.push_back(&p.File);
  }
};

void BM_Build(benchmark::State& st) {
  Parsed p;
  for (auto _ : st) benchmark::DoNotOptimize(doc::Build(p.builtins.Registry, p.builtins.Profiles, p.files));
  SetBytes(st, Bytes(Sources()));
}
BENCHMARK(BM_Build)->Unit(benchmark::kMillisecond);

void BM_Check(benchmark::State& st) {
  Parsed p;
  doc::Built b = doc::Build(p.builtins.Registry, p.builtins.Profiles, p.files);
  for (auto _ : st) benchmark::DoNotOptimize(check::Run(b.Set));
  SetBytes(st, Bytes(Sources()));
}
BENCHMARK(BM_Check)->Unit(benchmark::kMillisecond);

void BM_CompileCorpus(benchmark::State& st) {
  for (auto _ : st) {
    std::vector<compile::Source> copy = Sources();
    benchmark::DoNotOptimize(compile::Compile(std::move(copy)));
  }
  SetBytes(st, Bytes(Sources()));
}
BENCHMARK(BM_CompileCorpus)->Unit(benchmark::kMillisecond);

// What one quarvel_check call compiles: the starter kit's .qvl files.
void BM_CompileStarter(benchmark::State& st) {
  std::vector<compile::Source> kit;
  for (const starter::File& f : starter::Files())
    if (f.Path.ends_with(".qvl")) kit.push_back({std::string(f.Path), std::string(f.Content)});
  for (auto _ : st) {
    std::vector<compile::Source> copy = kit;
    benchmark::DoNotOptimize(compile::Compile(std::move(copy)));
  }
}
BENCHMARK(BM_CompileStarter)->Unit(benchmark::kMicrosecond);

// Only the built-in modules and profile, which every compile loads first.
void BM_CompileNothing(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(compile::Compile({}));
}
BENCHMARK(BM_CompileNothing)->Unit(benchmark::kMicrosecond);

void BM_AddBusinessDays(benchmark::State& st) {
  compile::Result r = compile::Compile({});
  const profile::Calendar* fed = r.Profiles.Calendar("mx.federal");
  const auto from = *base::ParseDay("2026-01-01");
  for (auto _ : st) benchmark::DoNotOptimize(fed->AddBusinessDays(from, st.range(0)));
}
BENCHMARK(BM_AddBusinessDays)->Arg(3660)->Unit(benchmark::kMicrosecond);

void BM_Highlight(benchmark::State& st) {
  std::string text;
  for (const compile::Source& s : Sources()) {
    if (text.size() > 64 * 1024) break;
    text += s.Content;
  }
  for (auto _ : st) benchmark::DoNotOptimize(html::Highlight(text));
  SetBytes(st, text.size());
}
BENCHMARK(BM_Highlight)->Unit(benchmark::kMicrosecond);

#if __has_include("html/html.h")
// One page of the corpus: the first procedure, whose requirements cite
// articles of a norm, rendered with its source.
void BM_RenderPage(benchmark::State& st) {
  std::vector<compile::Source> copy = Sources();
  compile::Result r = compile::Compile(std::move(copy));
  const doc::Document* d = nullptr;
  for (const doc::Document& x : r.Set.Docs)
    if (x.Kind->Name == "procedure") {
      d = &x;
      break;
    }
  std::string_view source;
  for (const compile::Source& s : r.Sources)
    if (s.Name == d->File) source = s.Content;
  html::Pages pages(r.Set);
  for (auto _ : st) benchmark::DoNotOptimize(pages.Page(*d, source));
}
BENCHMARK(BM_RenderPage)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

// The diff of a reformat that changes every line of a 60,000-line file
// but the first: the worst case of a line diff without a bound on its work.
void BM_DiffReformat(benchmark::State& st) {
  std::string before = "recipe \"big\"\n", after = before;
  for (int i = 0; i < 60000; ++i) {
    const std::string line = "note" + std::to_string(i) + " \"v\"\n";
    before += "    " + line;
    after += "  " + line;
  }
  for (auto _ : st) benchmark::DoNotOptimize(format::Diff("big.qvl", before, after));
  SetBytes(st, before.size());
}
BENCHMARK(BM_DiffReformat)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
