#ifndef QUARVEL_COMPILE_INCREMENTAL_H_
#define QUARVEL_COMPILE_INCREMENTAL_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "compile/compile.h"

namespace quarvel::compile {

// One source of an incremental compile and its version: a number that
// differs whenever the bytes the source views may differ from those an
// earlier update read under the same name. The source views bytes its
// maker keeps alive and unchanged until an update reads another version.
struct Versioned {
  Source Src;
  std::uint64_t Version = 0;
};

// A compile kept from one update to the next, for the language server:
// every file's findings, after each Update, equal those a whole Compile of
// the same sources gives, in the same order.
//
// What an update makes again:
// - each source whose version changed, and only those: its parse, its
//   documents and the checks that read them alone;
// - the cross-document checks of a source's documents when that source
//   changed, or when a source whose summary changed (the ids, kinds,
//   entries' names and keys, and dates and scope of its documents: all
//   that others' checks read of it) held or now holds an id that they cite;
// - the repeated-id finding of every document (a look at each, cheap);
// - everything when a source that may declare a module, profile or
//   closures changes, appears or goes (the registries every document is
//   built against change), and every cross-document check when the order of
//   the sources that stay changes.
class Incremental {
 public:
  Incremental();
  ~Incremental();
  Incremental(const Incremental&) = delete;
  Incremental& operator=(const Incremental&) = delete;

  // Told a fraction of the work done (0 to 1), from the calling thread,
  // while a whole compile runs.
  using Progress = std::function<void(double done)>;

  // Compiles sources (distinct names, in the order Compile takes them).
  // Returns the names of the files whose findings may have changed since
  // the last update (those no longer compiled included), in byte order.
  std::vector<std::string> Update(std::vector<Versioned> sources, const Progress& progress = {});

  // The compile as a whole one would leave it, but that its Diagnostics are
  // empty (see Findings), its Reached is not filled and its set holds no
  // pending values: Sources view the bytes given, Set is indexed. Valid
  // until the next Update.
  const Result& Current() const { return r_; }
  // The findings of the file name, sorted as Compile sorts them; empty for
  // a name not compiled. Valid until the next call.
  std::span<const diag::Diagnostic> Findings(std::string_view name) const;
  // The same into out (cleared first); several threads may call it at once.
  void Findings(std::string_view name, diag::List& out) const;

  // What the last update made again, for tests and benchmarks.
  struct Redone {
    bool Whole = false;        // everything
    std::size_t Built = 0;     // sources parsed and built
    std::size_t Checked = 0;   // sources whose cross-document checks ran
    // The joined set was patched in place: the same sources in the same
    // order, each document where it was with the id it had, and only the
    // records of the sources in Rebuilt (by name, in source order) made
    // again. What views the set's other records stays valid.
    bool Kept = false;
    std::vector<std::string> Rebuilt;
  };
  const Redone& Last() const { return last_; }

 private:
  struct unit;
  struct hashes {
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    using is_transparent = void;
  };
  void whole(std::vector<Versioned>& sources, const Progress& progress);
  void join();
  void cite(unit& u, bool add);
  void assemble(unit& u);

  Result r_;
  // By name; each key views its unit's own name.
  std::unordered_map<std::string_view, std::unique_ptr<unit>> units_;
  std::vector<unit*> order_;  // units_ in source order
  std::vector<const check::Local::Facts*> facts_;  // of each document of the joined set, by index
  // What the declarations reported, by file.
  std::unordered_map<std::string, diag::List, hashes, std::equal_to<>> declared_;
  // Hash of an id → the units citing it (once each per id), so that a change
  // to what holds an id reaches them.
  std::unordered_map<std::uint64_t, std::vector<unit*>> citing_;
  Redone last_;
  mutable diag::List found_;  // what Findings gave last
};

}  // namespace quarvel::compile

#endif
