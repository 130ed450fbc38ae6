#ifndef QUARVEL_COMPILE_BATCHES_H_
#define QUARVEL_COMPILE_BATCHES_H_

#include <cstddef>
#include <functional>
#include <vector>

#include "base/arena.h"
#include "check/check.h"
#include "compile/source.h"
#include "diag/diagnostic.h"
#include "doc/build.h"
#include "doc/doc.h"
#include "syntax/syntax.h"

namespace quarvel::compile {

// How a compile builds its files' documents, and every memory tactic that
// goes with it: files in batches of a few, handed out to several threads
// when the compile is large enough to be worth them, each thread keeping a
// parser and an arena (in huge pages, but for the last eighth of the
// batches) from batch to batch; batches joined in input order as soon as
// those before them are; what the threads freed given back to the system
// before the documents are built, once they are joined and once they are
// checked. The result is the same as building the files one after the
// other on one thread, in the same order.
class Batches {
 public:
  // Plans the batches of sources, which must outlive it; a large compile
  // gives back what reading them left free.
  explicit Batches(const Sources& sources);
  Batches(const Batches&) = delete;
  Batches& operator=(const Batches&) = delete;
  ~Batches();

  // Whether the work of the compile is spread over several threads.
  bool Parallel() const { return parallel_; }

  // Parses and adds file i to builder with the thread's parser, appending
  // its syntax errors to syntax.
  using AddFile = std::function<void(std::size_t i, syntax::Parser& parser, doc::Builder& builder, diag::List& syntax)>;
  // Completes what a batch built while its records are in cache: sets the
  // documents' default languages, say.
  using Finish = std::function<void(std::span<doc::Document> docs)>;

  // What building every file gave, batch by batch in input order.
  struct Built {
    std::vector<diag::List> Syntax;       // each batch's syntax errors, in order
    std::vector<diag::List> Diagnostics;  // each batch's builder findings
    std::vector<check::Local> Local;      // each batch's documents' own checks
  };
  // Builds the documents of every file into set (which must be empty; it is
  // left joined, not indexed), against the registries.
  Built Build(const schema::Registry& registry, const profile::Registry& profiles, doc::Set& set, const AddFile& add,
              const Finish& finish);

  // Frees what the local checks kept for the cross-document ones (built's
  // Local and the threads' arenas for them), and gives it back to the system.
  void Checked(Built& built);

 private:
  const Sources& sources_;
  bool parallel_ = false;
  std::vector<base::Arena> arenas_;  // what the checks keep of the batches, one per thread
};

}  // namespace quarvel::compile

#endif
