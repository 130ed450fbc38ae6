/*
 * Checks how diagnostics are classified, ordered and written out. Severities are held against the
 * catalogue, Sort is held first to a fixed list and then to std::stable_sort on generated records,
 * and the text and JSON output is compared character by character. The sort tests use Fix, which
 * is no sort key, to tell otherwise equal records apart, so a lost input order shows up as a
 * failure.
 */
#include <algorithm>
#include <random>
#include <tuple>
#include <sstream>

#include <gtest/gtest.h>

#include "diag/codes.h"
#include "diag/diagnostic.h"

namespace quarvel::diag {
namespace {

TEST(Diagnostic, SeverityFollowsThePrefix) {
  EXPECT_EQ(SeverityOf("E_SYNTAX"), kError);
  EXPECT_EQ(SeverityOf("W_EMPTY"), kWarning);
  EXPECT_EQ(SeverityOf("I_MISSING_RECOMMENDED"), kInfo);
  for (const CodeInfo& c : Catalogue()) {
    EXPECT_TRUE(c.code.starts_with("E_") || c.code.starts_with("W_") || c.code == "I_MISSING_RECOMMENDED")
        << c.code;
    EXPECT_EQ(c.severity, SeverityOf(c.code));
  }
  // The size is pinned, so adding or removing a code means changing this number too.
  EXPECT_EQ(Catalogue().size(), 34u);
}

TEST(Diagnostic, SortIsStableByFileLineColCodeMessage) {
  List l = {
      {"b.qvl", 1, 1, "E_SYNTAX", "m", ""},        {"a.qvl", 2, 1, "W_EMPTY", "z", ""},
      {"a.qvl", 2, 1, "E_UNKNOWN_KEY", "a", ""},   {"a.qvl", 2, 1, "E_ARGS", "b", "first"},
      {"a.qvl", 2, 1, "E_ARGS", "b", "second"},    {"a.qvl", 10, 1, "E_ARGS", "x", ""},
      {"a.qvl", 2, 1, "E_ARGS", "a", ""},          {"A.qvl", 9, 9, "W_EMPTY", "x", ""},
  };
  Sort(l);
  std::string got;
  for (const auto& d : l) got += d.File + ":" + std::to_string(d.Line) + " " + d.Code + " " + d.Message + d.Fix + "\n";
  EXPECT_EQ(got,
            "A.qvl:9 W_EMPTY x\n"
            "a.qvl:2 E_ARGS a\n"
            "a.qvl:2 E_ARGS bfirst\n"
            "a.qvl:2 E_ARGS bsecond\n"
            "a.qvl:2 E_UNKNOWN_KEY a\n"
            "a.qvl:2 W_EMPTY z\n"
            "a.qvl:10 E_ARGS x\n"
            "b.qvl:1 E_SYNTAX m\n");
}

// Many records, few files and places: runs of one file interleaved, every
// kind of tie, compared with a plain stable sort of the records. Later
// rounds draw from more files, in ascending stretches as a project's phases
// report them, and at random.
TEST(Diagnostic, SortAgreesWithAStableSortOfTheRecords) {
  std::mt19937 rng(7);
  for (int round = 0; round < 30; ++round) {
    List l;
    std::vector<std::string> files = {"b.qvl", "a.qvl", "a/b.qvl", "a.qvl0", "B.qvl"};
    // Since 7 and 60 share no factor, f * 7 % 60 takes each value from 0 to 59 once, out of
    // numeric order: f = 8 gives 56 and f = 9 gives 3.
    for (int f = 0; round >= 20 && f < 60; ++f) files.push_back("d/" + std::to_string(f * 7 % 60) + ".qvl");
    const char* codes[] = {"E_ARGS", "W_EMPTY", "I_NOTE"};
    std::size_t next = 0;  // the file of an ascending stretch
    for (int i = 0; i < 300; ++i) {
      const int run = static_cast<int>(rng() % 4);  // a few records of one file in a row
      next = rng() % 8 == 0 ? rng() % files.size() : (next + 1) % files.size();
      const std::string file = round >= 25 ? files[rng() % files.size()] : files[next];
      // Adds run + 1 records, so one to four. Fix receives the size before the push, which is the
      // record's index in the unsorted list.
      for (int k = 0; k <= run; ++k)
        l.push_back({file, static_cast<int>(rng() % 4), static_cast<int>(rng() % 3), codes[rng() % 3],
                     std::string(1, static_cast<char>('a' + rng() % 2)), std::to_string(l.size())});
    }
    List want = l;
    std::stable_sort(want.begin(), want.end(), [](const Diagnostic& a, const Diagnostic& b) {
      return std::tie(a.File, a.Line, a.Col, a.Code, a.Message) < std::tie(b.File, b.Line, b.Col, b.Code, b.Message);
    });
    Sort(l);
    ASSERT_EQ(l.size(), want.size());
    // Fix is unique within the list, so comparing it alone shows that each record is in its place.
    for (std::size_t i = 0; i < l.size(); ++i) ASSERT_EQ(l[i].Fix, want[i].Fix) << "round " << round << " at " << i;
    Sort(l);  // sorted input stays as it is
    for (std::size_t i = 0; i < l.size(); ++i) ASSERT_EQ(l[i].Fix, want[i].Fix);
  }
}

TEST(Diagnostic, TextListingPadsToTheLongestCode) {
  // E_SYNTAX has 8 characters, so E_ARGS gets two spaces of padding plus the two between columns,
  // and the fix line is indented by 10.
  List l = {{"p.qvl", 3, 14, "E_ARGS", "unexpected \"5\" after servings", "servings takes one value"},
            {"p.qvl", 9, 17, "E_SYNTAX", "unexpected \"+\"", ""}};
  std::ostringstream out;
  WriteText(out, l);
  EXPECT_EQ(out.str(),
            "E_ARGS    p.qvl:3:14  unexpected \"5\" after servings\n"
            "          fix: servings takes one value\n"
            "E_SYNTAX  p.qvl:9:17  unexpected \"+\"\n");
  std::ostringstream empty;
  WriteText(empty, {});
  EXPECT_EQ(empty.str(), "");
}

TEST(Diagnostic, JsonLeavesOutAnEmptyFix) {
  // The record carries no severity; the expected one follows from the code's prefix. Comparing the
  // dumped string also fixes the order of the keys.
  EXPECT_EQ(ToJson(Diagnostic{"a.qvl", 1, 2, "W_EMPTY", "m", ""}).dump(),
            R"({"file":"a.qvl","line":1,"col":2,"severity":"warning","code":"W_EMPTY","message":"m"})");
  EXPECT_EQ(ToJson(Diagnostic{"a.qvl", 1, 2, "E_ARGS", "m", "f"}).dump(),
            R"({"file":"a.qvl","line":1,"col":2,"severity":"error","code":"E_ARGS","message":"m","fix":"f"})");
  EXPECT_EQ(ToJson(List{}).dump(), "[]");
  EXPECT_EQ(ToJson(Counts{1, 2, 3}).dump(), R"({"errors":1,"warnings":2,"infos":3})");
}

}  // namespace
}  // namespace quarvel::diag
