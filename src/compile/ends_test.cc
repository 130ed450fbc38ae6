#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "compile/compile.h"
#include "diag/codes.h"

namespace quarvel::compile {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The ends that differ on purpose from the token at the start: an escape's
// is the backslash and the character after it.
bool Corrected(const diag::Diagnostic& d) {
  return d.Code == diag::code::kSyntax && d.Message.starts_with("unknown escape");
}

// Every finding's end, as its producer set it, equals the end of the token
// read again at its start (what the compile's fallback gives), over the
// golden cases' inputs and the catalogue's examples.
void ExpectEndsOfTokens(Sources sources, const std::string& what, int& compared) {
  Result r = Compile(std::move(sources));
  diag::List again = r.Diagnostics;
  for (diag::Diagnostic& d : again) d.EndLine = d.EndCol = 0;
  SetEnds(again, r.Sources, r.Builtins);
  for (std::size_t i = 0; i < again.size(); ++i) {
    const diag::Diagnostic& d = r.Diagnostics[i];
    if (Corrected(d) || d.Exact != nullptr) continue;
    ++compared;
    // A reference that names parts ends after them.
    const bool ref = d.Code.starts_with("E_REF") || d.Code.starts_with("W_REF") || d.Code == diag::code::kScopeMismatch;
    if (ref && d.EndLine == again[i].EndLine && d.EndCol > again[i].EndCol) continue;
    EXPECT_EQ(std::pair(d.EndLine, d.EndCol), std::pair(again[i].EndLine, again[i].EndCol))
        << what << " " << d.File << ":" << d.Line << ":" << d.Col << " " << d.Code << " " << d.Message;
  }
}

TEST(Ends, ProducersEndFindingsWhereTheTokenAtTheirStartEnds) {
  int compared = 0;
  const fs::path cases = fs::path(QUARVEL_SOURCE_DIR) / "tests/golden/cases";
  std::vector<fs::path> dirs;
  for (const auto& e : fs::recursive_directory_iterator(cases))
    if (e.is_directory() && e.path().filename() == "files") dirs.push_back(e.path());
  std::sort(dirs.begin(), dirs.end());
  for (const fs::path& dir : dirs) {
    Sources sources;
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
      if (e.is_regular_file() && e.path().extension() == ".qvl") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) sources.push_back(Source{fs::relative(f, dir).string(), Read(f)});
    if (!sources.empty()) ExpectEndsOfTokens(std::move(sources), dir.string(), compared);
  }
  for (const diag::CodeInfo& c : diag::Catalogue())
    ExpectEndsOfTokens({Source{"example.qvl", std::string(c.example)}}, std::string(c.code), compared);
  EXPECT_GT(compared, 100);
}

TEST(Ends, AnUnknownEscapeEndsAfterTheCharacterItEscapes) {
  Result r = Compile({Source{"a.qvl", "procedure \"p\"\n  title \"a \\q b\"\n"}});
  auto it = std::find_if(r.Diagnostics.begin(), r.Diagnostics.end(),
                         [](const diag::Diagnostic& d) { return d.Code == diag::code::kSyntax; });
  ASSERT_NE(it, r.Diagnostics.end());
  const diag::Diagnostic& d = *it;
  EXPECT_EQ(d.Code, diag::code::kSyntax);
  EXPECT_EQ(std::tuple(d.Line, d.Col, d.EndLine, d.EndCol), std::tuple(2, 12, 2, 14));
}

}  // namespace
}  // namespace quarvel::compile
