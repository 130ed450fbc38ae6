// The incremental compile of the language server against a whole compile:
// the input's bytes draw a run of edits (typing, deleting, lines inserted
// and removed, ids renamed, dates changed, references added and removed,
// files created and deleted, declarations) to a small generated workspace,
// and after each update every file's findings equal a whole compile's, in
// order, and every file whose findings changed is named by the update.
#include <cstdio>
#include <map>

#include "compile/incremental.h"
#include "corpus.h"
#include "edits.h"
#include "fuzz.h"

using namespace quarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t at = 1;
  // Two bytes per number drawn; zeros once the input is used up.
  const bench::Pick pick = [&](std::uint64_t bound) -> std::uint64_t {
    std::uint64_t v = 0;
    for (int k = 0; k < 2; ++k) v = v << 8 | (at < size ? data[at++] : 0);
    return bound <= 1 ? 0 : v % bound;
  };
  bench::EditedFiles w = bench::EditedFiles::Of(bench::Generate(24, 1 + data[0] % 4));
  compile::Incremental inc;
  std::map<std::string, diag::List> seen;
  std::string problem = bench::Compare(inc, w, seen);
  std::string done;
  for (int step = 0; step < 48 && problem.empty() && at < size; ++step) {
    const std::uint64_t burst = 1 + pick(2);
    for (std::uint64_t k = 0; k < burst; ++k) done += bench::Edit(w, pick) + "\n";
    problem = bench::Compare(inc, w, seen);
  }
  if (!problem.empty()) std::fprintf(stderr, "after:\n%s%s\n", done.c_str(), problem.c_str());
  FUZZ_CHECK(problem.empty());
  return 0;
}
