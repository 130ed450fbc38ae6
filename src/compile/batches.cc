#include "compile/batches.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include "base/parallel.h"

namespace quarvel::compile {

namespace {

// Files per batch: enough to make handing out a batch cheap, few enough
// that the batches spread over every thread.
constexpr std::size_t kBatchFiles = 16;

// Whether a compile is worth running on several threads: starting them costs
// more than parsing a few small files (an MCP call on a small project).
bool Worth(const Sources& sources) {
  if (sources.size() < 2 * kBatchFiles) return false;
  std::size_t bytes = 0;
  for (const Source& s : sources) bytes += s.Content.size();
  return bytes >= (1u << 20);
}

}  // namespace

Batches::Batches(const Sources& sources) : sources_(sources), parallel_(Worth(sources)) {
  if (parallel_) ::malloc_trim(0);  // what reading them left free goes back before the documents are built
}

Batches::~Batches() = default;

Batches::Built Batches::Build(const schema::Registry& registry, const profile::Registry& profiles, doc::Set& set,
                              const AddFile& add, const Finish& finish) {
  struct batch {
    diag::List syntax;  // the syntax errors of its files, in order
    doc::Built built;
    check::Local local;  // its documents' own checks, made while they are in cache
    bool ready = false;  // built, its documents not yet joined; under joinLock
  };
  const std::size_t files = sources_.size();
  const std::size_t batches = (files + kBatchFiles - 1) / kBatchFiles;
  std::vector<batch> done(batches);
  // What a thread keeps from one batch to the next: a parser, whose last
  // tree's memory serves the next file, and the arena the batches' records
  // go in. A large compile's arenas use huge pages; at most one worker per
  // thread exists at a time.
  struct worker {
    syntax::Parser parser;
    base::Arena arena;
    base::Arena scratch;  // what the checks keep of the batches until the set is checked
  };
  std::mutex idleLock;
  std::vector<std::unique_ptr<worker>> idle;
  std::atomic<std::size_t> begun = 0;  // batches taken by a thread
  std::mutex joinLock;
  std::size_t joined = 0;  // the leading batches whose documents are in set
  // A file holds one document, usually; capacity the list does not fill is
  // never touched.
  set.Docs.reserve(files + files / 8);
  base::ParallelFor(batches, parallel_, [&](std::size_t b) {
    const std::size_t taken = begun.fetch_add(1, std::memory_order_relaxed) + 1;
    std::unique_ptr<worker> w;
    {
      std::lock_guard lock(idleLock);
      if (!idle.empty()) {
        w = std::move(idle.back());
        idle.pop_back();
      }
    }
    if (!w) w = std::make_unique<worker>(worker{{}, parallel_ ? base::Arena::Huge() : base::Arena(), base::Arena(4096)});
    // The last eighth of the batches, when memory peaks, goes in small
    // pages: a thread's huge page started then would be resident whole
    // however little of it they fill, and so is the untouched rest of the
    // one it is filling (a few megabytes of faults rather than a huge page
    // per thread at the peak).
    if (parallel_ && taken * 8 > batches * 7) w->arena.EndHuge();
    doc::Builder builder(registry, profiles, std::move(w->arena));
    const std::size_t end = std::min(files, (b + 1) * kBatchFiles);
    for (std::size_t i = b * kBatchFiles; i < end; ++i) add(i, w->parser, builder, done[b].syntax);
    done[b].built = builder.Take();
    // What needs nothing from other files is done while the records are in
    // cache.
    finish(done[b].built.Set.Docs);
    done[b].local = check::Local::Of(done[b].built.Set.Docs, w->scratch);
    w->arena = std::move(done[b].built.Set.Arena);  // the records stay where they are
    // The documents join the set as soon as every batch before theirs has:
    // the batches' lists are freed as they go, rather than all held at the
    // end beside the joined list.
    {
      std::lock_guard lock(joinLock);
      done[b].ready = true;
      for (; joined < batches && done[joined].ready; ++joined) {
        set.Append(std::move(done[joined].built.Set));
        done[joined].built.Set = {};
      }
    }
    std::lock_guard lock(idleLock);
    idle.push_back(std::move(w));
  });
  for (auto& w : idle) {
    w->arena.ReleaseTail();
    set.Arena.Append(std::move(w->arena));
    arenas_.push_back(std::move(w->scratch));
  }
  idle.clear();
  // The findings are gathered in their lists, to be joined once into a list
  // of the exact size: a large project has tens of thousands of them.
  Built out;
  out.Syntax.reserve(done.size());
  out.Diagnostics.reserve(done.size());
  out.Local.reserve(done.size());
  for (batch& b : done) {
    out.Syntax.push_back(std::move(b.syntax));
    out.Diagnostics.push_back(std::move(b.built.Diagnostics));
    out.Local.push_back(std::move(b.local));
  }
  done.clear();
  // The threads' parse trees and the batches' lists are freed by now, in
  // the threads' own malloc arenas, where nothing made from here on would
  // reuse them: they go back to the system rather than stay resident.
  if (parallel_) ::malloc_trim(0);
  return out;
}

void Batches::Checked(Built& built) {
  // Freed before the findings are joined into a list of their own: the
  // threads' arenas go back to the system whole.
  std::vector<check::Local>().swap(built.Local);
  arenas_.clear();
  if (parallel_) ::malloc_trim(0);
}

}  // namespace quarvel::compile
