/*
 * Tests the report helpers and writers: path names, escaping, URIs, fingerprints, the conversion
 * from diagnostics, and the Github, Junit and StepSummary texts. The escaping and path tests
 * compare whole strings, while the writer tests look for fragments, so the rest of a report can
 * change without breaking them. Findings come either from a small local builder or from
 * FromDiagnostics, and reach a writer inside an Input next to the list of files.
 */
#include <memory>
#include <set>

#include <gtest/gtest.h>

#include "report/report.h"

namespace quarvel::report {
namespace {

TEST(Report, RelativePath) {
  struct {
    std::string_view name, cwd, want;
  } cases[] = {
      {"a.qvl", "/w", "a.qvl"},
      {"./a.qvl", "/w", "a.qvl"},
      {"d/a b.qvl", "/w", "d/a b.qvl"},
      {"../x/a.qvl", "/w", "../x/a.qvl"},  // outside: as given
      {"/w/d/a.qvl", "/w", "d/a.qvl"},
      {"/w/d/a.qvl", "/w/", "d/a.qvl"},
      {"/wx/a.qvl", "/w", "/wx/a.qvl"},  // a sibling that shares the prefix
      {"/w", "/w", "/w"},
      {"/tmp/a.qvl", "/w", "/tmp/a.qvl"},
      {"/a.qvl", "/", "a.qvl"},
      {"module:qvl.norm.qvl", "/w", "module:qvl.norm.qvl"},
  };
  // EXPECT goes on after a failure, so one run shows all the wrong rows; the streamed name and cwd
  // tell them apart.
  for (const auto& c : cases) EXPECT_EQ(RelativePath(c.name, c.cwd), c.want) << c.name << " in " << c.cwd;
}

// A property also escapes ':' and ',', because a workflow command such as "::error
// file=a,line=1::text" uses them as separators; in the data after the last "::" they are plain
// text.
TEST(Report, WorkflowCommandEscapes) {
  EXPECT_EQ(EscapeData("100% a:b, c\r\nd"), "100%25 a:b, c%0D%0Ad");
  EXPECT_EQ(EscapeProperty("100% a:b, c\r\nd"), "100%25 a%3Ab%2C c%0D%0Ad");
  EXPECT_EQ(EscapeData("%25"), "%2525");  // escaped once, not read back
}

// The flag selects attribute rules: quotes are escaped, and line feeds and tabs become references,
// since an XML parser turns literal ones in an attribute into spaces.
TEST(Report, XmlEscapes) {
  EXPECT_EQ(EscapeXml("a<b>&\"'", false), "a&lt;b&gt;&amp;\"'");
  EXPECT_EQ(EscapeXml("a<b>&\"'", true), "a&lt;b&gt;&amp;&quot;&apos;");
  // A literal CR would be read back as a line feed even in text, so it is written as a reference.
  EXPECT_EQ(EscapeXml("l1\nl2\tx\r", false), "l1\nl2\tx&#13;");
  EXPECT_EQ(EscapeXml("l1\nl2\tx", true), "l1&#10;l2&#9;x");
  // XML 1.0 has no way to write most control characters, not even as references, so they are
  // replaced, as is a byte that is not UTF-8.
  EXPECT_EQ(EscapeXml(std::string_view("\x01\x1b ok \xff", 7), false), "\uFFFD\uFFFD ok \uFFFD");
  // "]]>" may not stand in XML text, and U+FFFE is well-formed UTF-8 but not an XML character.
  EXPECT_EQ(EscapeXml("trámite ]]> \uFFFE", false), "trámite ]]&gt; \uFFFD");
}

TEST(Report, PathUri) {
  EXPECT_EQ(PathUri("d/a.qvl"), "d/a.qvl");
  EXPECT_EQ(PathUri("d/a b.qvl"), "d/a%20b.qvl");
  EXPECT_EQ(PathUri("trámites/ñ.qvl"), "tr%C3%A1mites/%C3%B1.qvl");
  // An absolute path gets the file scheme, a relative one stays a relative reference. A bare '#'
  // would start a fragment.
  EXPECT_EQ(PathUri("/tmp/x#1.qvl"), "file:///tmp/x%231.qvl");
  EXPECT_EQ(PathUri("module:a.qvl"), "module%3Aa.qvl");  // never read as a scheme
  EXPECT_EQ(PathUri("../a.qvl"), "../a.qvl");
}

Finding finding(std::string file, int line, std::string_view code, std::string_view message) {
  Finding f;
  f.Code = code;
  f.Severity = diag::SeverityOf(code);
  f.File = std::move(file);
  f.Line = line;
  // JunitNamesAreUniqueInASuite relies on this column: its names contain "2:3".
  f.Col = 3;
  f.EndLine = line;
  f.Message = message;
  return f;
}

TEST(Report, FingerprintsIgnoreLinesAndStayUnique) {
  std::vector<Finding> before = {finding("a.qvl", 2, "E_ARGS", "m"), finding("a.qvl", 5, "E_ARGS", "m"),
                                 finding("a.qvl", 7, "E_ARGS", "n"), finding("b.qvl", 7, "E_ARGS", "m")};
  std::vector<Finding> after = before;
  for (Finding& f : after) f.Line += 10;
  auto a = Fingerprints(before), b = Fingerprints(after);
  std::set<std::pair<std::uint64_t, int>> seen;
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].Hash, b[i].Hash);
    EXPECT_EQ(a[i].Occurrence, b[i].Occurrence);
    // The second member of insert's result is false for a pair already present, so this checks
    // that hash and occurrence together are unique.
    EXPECT_TRUE(seen.insert({a[i].Hash, a[i].Occurrence}).second);
  }
  EXPECT_EQ(a[0].Hash, a[1].Hash);
  // Occurrences count from 1, so the second "m" in a.qvl gets 2.
  EXPECT_EQ(a[1].Occurrence, 2);
  EXPECT_NE(a[0].Hash, a[2].Hash);
  EXPECT_NE(a[0].Hash, a[3].Hash);
  // Fixed bytes: the same on every machine and in every version.
  EXPECT_EQ(Hex(StableHash({})), "cbf29ce484222325");
  // The division into parts counts: joined without a boundary, both would hash "abc".
  EXPECT_NE(StableHash({"ab", "c"}), StableHash({"a", "bc"}));
}

TEST(Report, FromDiagnosticsCarriesTheCatalogueEndsAndFixes) {
  diag::List list(2);
  list[0] = {"/w/d/a.qvl", 3, 5, "E_UNKNOWN_KEY", "unknown keyword \"titel\"", "did you mean \"title\"?"};
  list[0].EndLine = 3;
  // The end column is exclusive: "titel" takes columns 5 to 9. Github therefore prints 9 below.
  list[0].EndCol = 10;
  list[0].Exact = std::make_shared<const diag::Edit>(diag::Edit{3, 5, 3, 10, "title"});
  list[1] = {"/w/d/a.qvl", 7, 1, "W_EMPTY", "m", ""};  // no end known
  const std::vector<Finding> fs = FromDiagnostics(list, [](std::string_view n) { return RelativePath(n, "/w"); });
  ASSERT_EQ(fs.size(), 2u);
  EXPECT_EQ(fs[0].File, "d/a.qvl");
  EXPECT_EQ(fs[0].Severity, diag::kError);
  // The list sets neither a title nor an explanation, so the conversion has to supply both from
  // the code.
  EXPECT_FALSE(fs[0].Title.empty());
  EXPECT_FALSE(fs[0].Explanation.empty());
  EXPECT_EQ(fs[0].EndLine, 3);
  EXPECT_EQ(fs[0].EndCol, 10);
  ASSERT_EQ(fs[0].Fixes.size(), 1u);
  EXPECT_EQ(fs[0].Fixes[0].Text, "title");
  EXPECT_EQ(fs[0].Hint, "did you mean \"title\"?");
  EXPECT_EQ(fs[1].EndLine, 7);
  // An unknown end takes the start's line but keeps column 0, which the writers read as "no end
  // column".
  EXPECT_EQ(fs[1].EndCol, 0);
  EXPECT_TRUE(fs[1].Fixes.empty());
  // Without an end, no endColumn; with one, the runner's inclusive last column.
  std::vector<std::string> files = {"d/a.qvl"};
  const std::string gh = Github({fs, files, false, "0"});
  EXPECT_NE(gh.find(",line=3,endLine=3,col=5,endColumn=9::"), std::string::npos) << gh;
  EXPECT_NE(gh.find(",line=7,endLine=7,col=1::m\n"), std::string::npos) << gh;
}

TEST(Report, JunitNamesAreUniqueInASuite) {
  std::vector<Finding> fs = {finding("a.qvl", 2, "E_ARGS", "one"), finding("a.qvl", 2, "E_ARGS", "two"),
                             finding("a.qvl", 2, "E_ARGS", "three")};
  std::vector<std::string> files = {"a.qvl", "b.qvl"};
  const std::string xml = Junit({fs, files, false, "0"});
  EXPECT_NE(xml.find("name=\"E_ARGS 2:3\""), std::string::npos);
  EXPECT_NE(xml.find("name=\"E_ARGS 2:3 (2)\""), std::string::npos);
  EXPECT_NE(xml.find("name=\"E_ARGS 2:3 (3)\""), std::string::npos);
  // A file without findings still gets a suite, with one test that passes.
  EXPECT_NE(xml.find("<testsuite name=\"b.qvl\" tests=\"1\" failures=\"0\""), std::string::npos);
}

TEST(Report, StepSummaryIsCapped) {
  std::vector<Finding> fs;
  // Lines run from 1 to 60, so a row's line number is also its place, and "| 51 |" would be the
  // first row past the cap. The '|', '*' and '_' check the escaping.
  for (int i = 1; i <= 60; ++i) fs.push_back(finding("a|b.qvl", i, "W_EMPTY", "x*y_z"));
  std::vector<std::string> files = {"a|b.qvl"};
  const std::string md = StepSummary({fs, files, false, "0"}, 50);
  EXPECT_NE(md.find("1 files · 0 errors · 60 warnings · 0 notes\n"), std::string::npos);
  // The title cell is empty because the builder sets no title; the count is 60, as the cap does
  // not touch the totals.
  EXPECT_NE(md.find("| W\\_EMPTY |  | 60 |\n"), std::string::npos);
  EXPECT_NE(md.find("| warning | W\\_EMPTY | a\\|b\\.qvl | 50 | x\\*y\\_z |\n"), std::string::npos);
  EXPECT_EQ(md.find("| 51 |"), std::string::npos);
  EXPECT_TRUE(md.ends_with("\nand 10 more\n"));
}

}  // namespace
}  // namespace quarvel::report
