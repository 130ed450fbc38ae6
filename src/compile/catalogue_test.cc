#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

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
