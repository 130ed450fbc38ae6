#ifndef QUARVEL_CHECK_CHECK_H_
#define QUARVEL_CHECK_CHECK_H_

#include "diag/diagnostic.h"
#include "doc/doc.h"

namespace quarvel::check {

// The checks no single line can make: ids unique across documents, numbered
// items in order, parts and unique item values listed once, dates in order,
// references that reach a document of the right kind and an existing part,
// cited documents in force and applying where the citing one does, and
// values that name list items. Returns the findings in the order found;
// never changes the set, which must be indexed (Set::index). Linear in
// documents, entries and references.
diag::List Run(const doc::Set& set);

}  // namespace quarvel::check

#endif
