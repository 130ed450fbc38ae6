// The checks of a reference's dates and scope, through a compile: a cited
// norm is in force from the day it starts, and stops applying on the day it
// is repealed; a document applies where its jurisdiction is, or in a region
// of it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compile/compile.h"

namespace quarvel::check {
namespace {

// Each row compiles one norm and one procedure citing it, then compares the date and scope
// findings with the expected ones. Rows about dates give both documents the jurisdiction MX, so
// scope stays silent; rows about scope cite a norm published in 2000, so dates stay silent. In the
// second row a norm published in time is still early by its in_force date, which shows that
// in_force decides over published where both are given.
TEST(Check, DateAndScopeBoundaries) {
  struct Case {
    std::string_view name;
    std::string_view norm;  // the cited norm's date and jurisdiction lines
    std::string_view proc;  // the citing procedure's
    // Compared whole, so a finding raised twice fails the row, and an empty list means none of the
    // three codes may appear.
    std::vector<std::string> want;
  } cases[] = {
      {"in force from the day", "  published 2025-06-01\n  in_force 2026-01-01\n  jurisdiction MX\n",
       "  in_force 2026-01-01\n  jurisdiction MX\n", {}},
      {"in force the day after", "  published 2025-06-01\n  in_force 2026-01-02\n  jurisdiction MX\n",
       "  in_force 2026-01-01\n  jurisdiction MX\n", {"W_REF_NOT_IN_FORCE"}},
      {"published on the day, no in_force", "  published 2026-01-01\n  jurisdiction MX\n",
       "  in_force 2026-01-01\n  jurisdiction MX\n", {}},
      {"published the day after", "  published 2026-01-02\n  jurisdiction MX\n",
       "  in_force 2026-01-01\n  jurisdiction MX\n", {"W_REF_NOT_IN_FORCE"}},
      {"repealed on the day", "  published 2000-01-01\n  until 2026-01-01\n  jurisdiction MX\n",
       "  in_force 2026-01-01\n  jurisdiction MX\n", {"E_REF_REPEALED"}},
      {"repealed the day before", "  published 2000-01-01\n  until 2025-12-31\n  jurisdiction MX\n",
       "  in_force 2026-01-01\n  jurisdiction MX\n", {"E_REF_REPEALED"}},
      {"repealed the day after", "  published 2000-01-01\n  until 2026-01-02\n  jurisdiction MX\n",
       "  in_force 2026-01-01\n  jurisdiction MX\n", {}},
      {"the citing start unresolved", "  published 2027-01-01\n  until 2027-06-01\n  jurisdiction MX\n",
       "  in_force unresolved\n  jurisdiction MX\n", {}},
      {"a region of the norm's country", "  published 2000-01-01\n  jurisdiction MX\n",
       "  in_force 2026-01-01\n  jurisdiction MX-CMX\n", {}},
      {"the same region", "  published 2000-01-01\n  jurisdiction MX-CMX\n",
       "  in_force 2026-01-01\n  jurisdiction MX-CMX\n", {}},
      {"a region cited from the country", "  published 2000-01-01\n  jurisdiction MX-CMX\n",
       "  in_force 2026-01-01\n  jurisdiction MX\n", {"W_SCOPE_MISMATCH"}},
      {"another region", "  published 2000-01-01\n  jurisdiction MX-NLE\n",
       "  in_force 2026-01-01\n  jurisdiction MX-CMX\n", {"W_SCOPE_MISMATCH"}},
  };
  for (const Case& c : cases) {
    const std::string norm = "norm \"mx/n\"\n  title \"N\"\n" + std::string(c.norm) +
                             "  as_of 2026-12-20\n  source \"https://example.org/n.pdf\"\n";
    const std::string proc = "procedure \"mx/p\"\n  title \"P\"\n  authority \"A\"\n" + std::string(c.proc) +
                             "  as_of 2026-12-20\n  grounded_in norm \"mx/n\"\n";
    // Both documents go into one call, as a citation is resolved only among the inputs given
    // together.
    const compile::Result r = compile::Compile({{"n.qvl", norm}, {"p.qvl", proc}});
    std::vector<std::string> got, others;
    for (const diag::Diagnostic& d : r.Diagnostics) {
      if (d.Code == "W_REF_NOT_IN_FORCE" || d.Code == "E_REF_REPEALED" || d.Code == "W_SCOPE_MISMATCH") {
        // The finding belongs to the citing document, even when it is the norm's dates that cause
        // it.
        EXPECT_EQ(d.File, "p.qvl") << c.name;
        EXPECT_EQ(d.Line, 7) << c.name;  // the reference's line
        got.push_back(d.Code);
      } else if (d.Code.starts_with("E_")) {
        // Other errors are kept with their messages, so that a row expecting nothing cannot pass
        // merely because its documents failed to compile properly. Other warnings are ignored.
        others.push_back(d.Code + " " + d.Message);
      }
    }
    EXPECT_EQ(got, c.want) << c.name;
    EXPECT_TRUE(others.empty()) << c.name << ": " << testing::PrintToString(others);
  }
}

}  // namespace
}  // namespace quarvel::check
