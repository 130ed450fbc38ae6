#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <tuple>

#include "compile/compile.h"
#include "diag/codes.h"

namespace quarvel::compile {
namespace {

namespace fs = std::filesystem;

std::set<std::string> CodesOf(std::string_view text) {
  Result r = Compile({Source{"example.qvl", std::string(text)}});
  std::set<std::string> codes;
  for (const diag::Diagnostic& d : r.Diagnostics) codes.insert(d.Code);
  return codes;
}

TEST(Catalogue, HoldsEveryCodeOnceInOrderWithItsPage) {
  const auto all = diag::Catalogue();
  ASSERT_EQ(all.size(), std::size(diag::kAll));
  for (std::size_t i = 0; i < all.size(); ++i) {
    const diag::CodeInfo& c = all[i];
    EXPECT_EQ(c.code, diag::kAll[i]);
    EXPECT_EQ(c.severity, diag::SeverityOf(c.code));
    // A title is one line in sentence case, with no final stop.
    ASSERT_FALSE(c.title.empty()) << c.code;
    EXPECT_TRUE(c.title[0] >= 'A' && c.title[0] <= 'Z') << c.code;
    EXPECT_NE(c.title.back(), '.') << c.code;
    EXPECT_EQ(c.title.find('\n'), std::string_view::npos) << c.code;
    // Explanations are paragraphs of sentences.
    EXPECT_TRUE(c.explanation.ends_with('.') || c.explanation.ends_with(')')) << c.code;
    EXPECT_EQ(c.explanation.find("\n\n\n"), std::string_view::npos) << c.code;
    EXPECT_TRUE(c.example.ends_with("\n") && !c.example.ends_with("\n\n")) << c.code;
    EXPECT_TRUE(c.fixed.ends_with("\n") && !c.fixed.ends_with("\n\n")) << c.code;
    EXPECT_NE(c.example, c.fixed) << c.code;
    EXPECT_EQ(diag::Lookup(c.code), &c);
  }
}

TEST(Catalogue, LooksUpCodesWithoutRegardToCase) {
  ASSERT_NE(diag::Lookup("e_ref_doc"), nullptr);
  EXPECT_EQ(diag::Lookup("e_ref_doc")->code, "E_REF_DOC");
  EXPECT_EQ(diag::Lookup("W_Unresolved")->code, "W_UNRESOLVED");
  EXPECT_EQ(diag::Lookup("E_REF"), nullptr);
  EXPECT_EQ(diag::Lookup(""), nullptr);
}

// Each example raises its code (and others where it must); its fixed form
// does not.
TEST(Catalogue, ExamplesRaiseTheirCodeAndTheFixedTextsDoNot) {
  for (const diag::CodeInfo& c : diag::Catalogue()) {
    EXPECT_TRUE(CodesOf(c.example).contains(std::string(c.code))) << c.code << "\n" << c.example;
    EXPECT_FALSE(CodesOf(c.fixed).contains(std::string(c.code))) << c.code << "\n" << c.fixed;
  }
}

// The codes the golden cases' diagnostics show: text listings ("CODE  file:…")
// and JSON records ("code": "CODE"), outside the cases of explain, which
// list the catalogue itself.
TEST(Catalogue, EveryCodeIsProducedByAGoldenCaseAndNoOther) {
  const fs::path cases = fs::path(QUARVEL_SOURCE_DIR) / "tests/golden/cases";
  const std::regex listed(R"re((?:^|\n) *([EWI]_[A-Z_]+)  |"code": ?"([EWI]_[A-Z_]+)")re");
  std::set<std::string> produced;
  for (const auto& e : fs::recursive_directory_iterator(cases)) {
    if (!e.is_regular_file() || e.path().filename() != "stdout") continue;
    if (fs::relative(e.path(), cases).begin()->string() == "explain") continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    for (std::sregex_iterator it(s.begin(), s.end(), listed), end; it != end; ++it)
      produced.insert((*it)[1].matched ? (*it)[1].str() : (*it)[2].str());
  }
  std::set<std::string> catalogued;
  for (const diag::CodeInfo& c : diag::Catalogue()) catalogued.insert(std::string(c.code));
  for (const std::string& c : catalogued) EXPECT_TRUE(produced.contains(c)) << c << " is in no golden case";
  for (const std::string& c : produced) EXPECT_TRUE(catalogued.contains(c)) << c << " is not catalogued";
}

}  // namespace
}  // namespace quarvel::compile

namespace quarvel::compile {
namespace {

// Where findings end: the offending token (a word, a quoted text with its
// quotes, counted in characters), or the line where no token starts.
TEST(Ends, FindingsEndWhereTheirTokenEnds) {
  struct Case {
    std::string text;
    std::string code;
    int line, col, end_line, end_col;
  } cases[] = {
      {"recipe \"r\"\n  titel \"x\"\n", "E_UNKNOWN_KEY", 2, 3, 2, 8},
      {"recipe \"r\"\n  title \"ñandú\" \"más\"\n", "E_ARGS", 2, 17, 2, 22},
      {"recipie \"r\"\n", "E_UNKNOWN_KIND", 1, 1, 1, 8},
      {"norm \"n\"\n  published 2023-02-29\n", "E_BAD_DATE", 2, 13, 2, 23},
      {"recipe \"r\"\n  title \"x\n", "E_SYNTAX", 2, 9, 2, 11},
      {"procedure \"p\"\n  jurisdiction MX-CDX-9\n", "E_JURISDICTION_UNKNOWN", 2, 16, 2, 24},
      // A reference with parts, whole; one without, its first word.
      {"procedure \"p\"\n  grounded_in norm \"mx/ñ\" article 15 fraction II\n", "E_REF_DOC", 2, 15, 2, 49},
      {"procedure \"p\"\n  grounded_in norm \"mx/ñ\"\n", "E_REF_DOC", 2, 15, 2, 19},
      {"procedure \"p\"\n  steps\n    1 \"x\" grounded_in article 3\n", "E_REF_NO_TARGET", 3, 23, 3, 32},
  };
  for (const Case& c : cases) {
    Result r = Compile({Source{"a.qvl", c.text}});
    const diag::Diagnostic* d = nullptr;
    for (const diag::Diagnostic& x : r.Diagnostics)
      if (x.Code == c.code) d = &x;
    ASSERT_NE(d, nullptr) << c.text;
    EXPECT_EQ(std::tuple(d->Line, d->Col, d->EndLine, d->EndCol), std::tuple(c.line, c.col, c.end_line, c.end_col))
        << c.text;
  }
}

// The exact edits: the word a hint names in place of the word written; for
// a region code, its country and region only.
TEST(Ends, ExactEditsReplaceTheWordTheHintNames) {
  struct Case {
    std::string text;
    std::string code;
    int col, end_col;
    std::string with;  // "" for no edit
  } cases[] = {
      {"recipe \"r\"\n  titel \"x\"\n", "E_UNKNOWN_KEY", 3, 8, "title"},
      {"recipe \"r\"\n  title \"y\"\n  titel \"x\"\n", "E_UNKNOWN_KEY", 0, 0, ""},  // title is set already
      {"recipe \"r\"\n  colour \"x\"\n", "E_UNKNOWN_KEY", 0, 0, ""},                // a list of choices
      {"recipie \"r\"\n", "E_UNKNOWN_KIND", 1, 8, "recipe"},
      {"procedure \"p\"\n  jurisdiction MX-CDX-9\n", "E_JURISDICTION_UNKNOWN", 16, 22, "MX-CMX"},
  };
  for (const Case& c : cases) {
    Result r = Compile({Source{"a.qvl", c.text}});
    const diag::Diagnostic* d = nullptr;
    for (const diag::Diagnostic& x : r.Diagnostics)
      if (x.Code == c.code) d = &x;
    ASSERT_NE(d, nullptr) << c.text;
    if (c.with.empty()) {
      EXPECT_EQ(d->Exact, nullptr) << c.text;
      continue;
    }
    ASSERT_NE(d->Exact, nullptr) << c.text;
    EXPECT_EQ(std::tuple(d->Exact->Col, d->Exact->EndCol, d->Exact->Text), std::tuple(c.col, c.end_col, c.with))
        << c.text;
  }
}

}  // namespace
}  // namespace quarvel::compile
