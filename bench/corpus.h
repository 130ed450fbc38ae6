#ifndef QUARVEL_BENCH_CORPUS_H_
#define QUARVEL_BENCH_CORPUS_H_

// A synthetic project of the size a national catalogue reaches: norms (laws,
// codes, regulations) reduced to their cited articles and fractions,
// procedures grounded in them with cases, requirements, fees, steps,
// deadlines and results, and a few recipe books. References mostly resolve;
// a small, fixed share of them (and of a few other lines) is wrong the way
// hand-written files are, so that a check reports something on every run.
// The same count and seed always give the same bytes.

#include <cstdint>
#include <string>
#include <vector>

namespace quarvel::bench {

struct CorpusFile {
  std::string Path;     // relative, "/" separated: "tramites/mx-jal/salud/tramite-000123.qvl"
  std::string Content;  // UTF-8, LF line ends
};

struct Corpus {
  std::vector<CorpusFile> Files;  // in ascending byte order of Path
  int Documents = 0;              // exactly the count asked for
  std::size_t Bytes = 0;          // of all contents together
};

// About a fifth of the documents are norms, one in twenty a recipe, the rest
// procedures; about 2 KB a document on average.
Corpus Generate(int documents, std::uint64_t seed);

// The same project as a catalogue in progress: under the first line of each
// norm and procedure, a line or two that a writer has not finished (a note
// under a key no kind has, a reference to a draft not among the files), for
// about two findings per document in all. The same corpus and seed always
// give the same bytes.
Corpus InProgress(Corpus c, std::uint64_t seed);

}  // namespace quarvel::bench

#endif
