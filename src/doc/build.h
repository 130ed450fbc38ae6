#ifndef QUARVEL_DOC_BUILD_H_
#define QUARVEL_DOC_BUILD_H_

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "diag/diagnostic.h"
#include "doc/doc.h"
#include "syntax/syntax.h"

namespace quarvel::doc {

struct Built {
  doc::Set Set;
  diag::List Diagnostics;
};

// Builds the documents of the parsed files against the registries (which must
// outlive the set). The set views the texts of the parsed files where they
// stand unchanged in the bytes given to syntax::Parse, and their names, so
// those bytes and names must outlive the set too; the parsed files need not.
// Top-level "module", "profile" and "closures" lines are
// skipped. Never stops at a problem: a line that does not fit is reported
// and skipped. Linear in the number of lines; suggestions are searched only
// for unknown words.
Built Build(const schema::Registry& registry, const profile::Registry& profiles,
            std::span<const syntax::File* const> files);

class builder;

// Build one file at a time, for a caller that frees each parsed file as soon
// as its documents are built: Add the files in input order, then Finish once.
// Gives exactly what Build gives for the same files.
class Builder {
 public:
  // The set's records go in arena, which the set built takes along.
  Builder(const schema::Registry& registry, const profile::Registry& profiles, Arena arena = Arena());
  ~Builder();
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;

  void Add(const syntax::File& file);
  Built Finish();
  // Finish without indexing the set, for a caller that joins the sets of
  // several builders and indexes the whole once (Set::index).
  Built Take();

 private:
  std::unique_ptr<builder> b_;
};

}  // namespace quarvel::doc

#endif
