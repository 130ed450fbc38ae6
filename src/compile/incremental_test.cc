#include "compile/incremental.h"

#include <gtest/gtest.h>

#include <random>

#include "corpus.h"
#include "edits.h"

namespace quarvel::compile {
namespace {

// Random edit sequences on a generated workspace: after every step, each
// file's findings equal a whole compile's, in order, and every file whose
// findings changed is named by the update. Bounded so that it stays cheap
// under the sanitizers.
TEST(Incremental, SameAsWholeCompileAfterEveryEdit) {
  for (std::uint64_t seed : {1u, 2u, 3u}) {
    bench::EditedFiles w = bench::EditedFiles::Of(bench::Generate(120, seed));
    std::mt19937_64 rng(seed);
    const bench::Pick pick = [&](std::uint64_t bound) { return bound <= 1 ? 0 : rng() % bound; };
    Incremental inc;
    std::map<std::string, diag::List> seen;
    ASSERT_EQ(bench::Compare(inc, w, seen), "") << "first compile, seed " << seed;
    EXPECT_TRUE(inc.Last().Whole);
    std::string done;
    for (int step = 0; step < 60; ++step) {
      // One to three edits per update, as a burst of changes comes.
      const int burst = 1 + static_cast<int>(pick(3));
      for (int k = 0; k < burst; ++k) done += bench::Edit(w, pick) + "\n";
      ASSERT_EQ(bench::Compare(inc, w, seen), "") << "seed " << seed << ", step " << step << ", after:\n" << done;
    }
  }
}

// What an edit makes again: only the file when what others read of it is
// unchanged, the citing files when it changes, everything for declarations.
TEST(Incremental, RedoesOnlyWhereAnEditReaches) {
  bench::EditedFiles w;
  w.Files["a.qvl"] = {"norm \"n1\"\n  title \"N\"\n  published 2020-01-01\n  article 1\n    text \"t\"\n", 1};
  w.Files["b.qvl"] = {"procedure \"p1\"\n  title \"P\"\n  grounded_in norm \"n1\" article 2\n", 2};
  w.Files["c.qvl"] = {"procedure \"p2\"\n  title \"Q\"\n", 3};
  w.Next = 4;
  Incremental inc;
  std::map<std::string, diag::List> seen;
  ASSERT_EQ(bench::Compare(inc, w, seen), "");
  EXPECT_TRUE(inc.Last().Whole);
  auto edit = [&](const std::string& name, std::string text) {
    w.Files[name] = {std::move(text), w.Next++};
    return bench::Compare(inc, w, seen);
  };
  // A title typed in the norm: what others read of it is the same.
  ASSERT_EQ(edit("a.qvl", "norm \"n1\"\n  title \"Nx\"\n  published 2020-01-01\n  article 1\n    text \"t\"\n"), "");
  EXPECT_FALSE(inc.Last().Whole);
  EXPECT_EQ(inc.Last().Built, 1u);
  EXPECT_EQ(inc.Last().Checked, 1u);
  // Its article 2 added: the citing procedure is checked again, not c.qvl.
  ASSERT_EQ(edit("a.qvl", "norm \"n1\"\n  title \"Nx\"\n  published 2020-01-01\n  article 1\n    text \"t\"\n"
                          "  article 2\n    text \"u\"\n"),
            "");
  EXPECT_EQ(inc.Last().Built, 1u);
  EXPECT_EQ(inc.Last().Checked, 2u);
  // A closures file: everything.
  ASSERT_EQ(edit("d.qvl", "closures\n  day 2027-01-04 \"x\"\n"), "");
  EXPECT_TRUE(inc.Last().Whole);
}

}  // namespace
}  // namespace quarvel::compile
