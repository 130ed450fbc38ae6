#ifndef QUARVEL_COMPILE_DESCRIBE_H_
#define QUARVEL_COMPILE_DESCRIBE_H_

#include <ostream>
#include <string>
#include <vector>

#include "base/json.h"
#include "compile/compile.h"

namespace quarvel::compile {

// The summary of one compile: a row per document with its dates and
// references, every unresolved value, and the diagnostic totals. Describing
// never fails.
struct Summary {
  struct Relation {
    std::string Type;
    std::string From;
    std::string Target;
    bool Resolved = false;
    int Line = 0;
  };
  struct Document {
    std::string Kind, Module, ID, Title, File;
    int Line = 0;
    std::string Scope, Place, Lang, Calendar, Published, Start, End, Verified;
    std::vector<Relation> Relations;
  };
  struct Pending {
    std::string Doc, Path, Note, File;
    int Line = 0;
  };

  int Files = 0;
  std::vector<Document> Documents;
  std::vector<Pending> Unresolved;
  diag::Counts Counts;

  void WriteText(std::ostream& out) const;
  base::Json ToJson() const;
};

Summary Describe(const Result& r);

// Write what Describe(r).WriteText and base::WriteJson(Describe(r).ToJson())
// write, a document at a time, without holding the summary or its JSON whole.
void WriteDescribeText(const Result& r, std::ostream& out);
void WriteDescribeJson(const Result& r, std::ostream& out);
// Writes the value of Describe(r).ToJson() into w, in w's style, a document
// at a time.
void WriteDescribeJson(const Result& r, base::JsonWriter& w);

}  // namespace quarvel::compile

#endif
