#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "base/embed.h"
#include "base/fs.h"
#include "compile/compile.h"
#include "corpus.h"
#include "format/format.h"
#include "starter/starter.h"

// The formatter through the compile: formatting changes no finding, over the
// examples, the starter kit, the built-in files, the golden inputs and a
// generated corpus.

namespace quarvel::format {
namespace {

namespace fs = std::filesystem;

// What check reports, without line and column (also where a message names
// a place, as "a.qvl:3:1" or "on line 3").
std::vector<std::string> Findings(std::vector<compile::Source> sources) {
  static const std::regex place(R"(:\d+:\d+| on line \d+)");
  std::vector<std::string> out;
  for (const diag::Diagnostic& d : compile::Compile(std::move(sources)).Diagnostics)
    out.push_back(d.File + " " + d.Code + " " + std::regex_replace(d.Message, place, "@") + " | " + d.Fix);
  return out;
}

// Both properties over a set of sources that are checked together: every
// file that parses keeps its tree and comments and is formatted in one step,
// and check finds the same in the formatted set. Returns how many changed.
int ExpectPreserved(const std::vector<compile::Source>& sources, std::string_view what) {
  std::vector<compile::Source> formatted;
  int changed = 0;
  for (const compile::Source& s : sources) {
    EXPECT_EQ(Verify(s.Content), std::nullopt) << what << ": " << s.Name;
    Result r = Format(s.Content, s.Name);
    changed += r.Errors.empty() && r.Text != s.Content;
    formatted.push_back({std::string(s.Name), r.Errors.empty() ? r.Text : std::string(s.Content)});
  }
  EXPECT_EQ(Findings(sources), Findings(std::move(formatted))) << what;
  return changed;
}

std::vector<compile::Source> Read(const fs::path& dir, bool qvl_only) {
  std::vector<compile::Source> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file() || (qvl_only && e.path().extension() != ".qvl")) continue;
    auto bytes = base::ReadFile(e.path().string());
    EXPECT_TRUE(bytes.has_value()) << e.path();
    if (bytes) out.push_back({e.path().lexically_relative(dir).string(), std::move(*bytes)});
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.Name < b.Name; });
  return out;
}

// Findings that name another line keep naming it when blank lines go.
TEST(Format, FindingsNamingALine) {
  std::vector<compile::Source> s{{"r.qvl", "recipe \"r\"\n\n\n  title \"T\"\n  steps\n\n    1 \"a\"\n  steps\n    1 \"b\"\n"}};
  EXPECT_EQ(ExpectPreserved(s, "a repeated field"), 1);
  EXPECT_NE(Findings(s).size(), 0u);
}

const fs::path kRoot = QUARVEL_SOURCE_DIR;

TEST(Format, ExamplesAreCanonical) {
  auto sources = Read(kRoot / "examples", true);
  ASSERT_FALSE(sources.empty());
  EXPECT_EQ(ExpectPreserved(sources, "examples"), 0);
}

TEST(Format, StarterKitAndBuiltins) {
  std::vector<compile::Source> kit;
  for (const starter::File& f : starter::Files())
    if (f.Path.ends_with(".qvl")) kit.push_back({std::string(f.Path), std::string(f.Content)});
  ASSERT_FALSE(kit.empty());
  ExpectPreserved(kit, "starter kit");
  for (std::string_view folder : {"modules", "profiles"}) {
    std::vector<compile::Source> builtin;
    for (const base::EmbeddedFile& f : base::EmbeddedDir(folder, ".qvl"))
      builtin.push_back({std::string(f.path), std::string(f.content)});
    ASSERT_FALSE(builtin.empty()) << folder;
    ExpectPreserved(builtin, folder);
  }
}

TEST(Format, GoldenInputs) {
  int cases = 0;
  for (const auto& area : fs::directory_iterator(kRoot / "tests/golden/cases")) {
    for (const auto& c : fs::directory_iterator(area.path())) {
      if (!fs::is_directory(c.path() / "files")) continue;
      ++cases;
      // Every input, whatever its name, for the syntax; the .qvl ones checked together.
      for (const compile::Source& s : Read(c.path() / "files", false))
        EXPECT_EQ(Verify(s.Content), std::nullopt) << c.path() << " " << s.Name;
      ExpectPreserved(Read(c.path() / "files", true), c.path().string());
    }
  }
  EXPECT_GT(cases, 20);
}

// The generated corpus, and the same corpus reindented by four spaces a level
// with blank runs and trailing blanks, which the formatter must undo.
TEST(Format, GeneratedCorpus) {
  bench::Corpus corpus = bench::Generate(300, 7);
  std::vector<compile::Source> sources, messy;
  for (const bench::CorpusFile& f : corpus.Files) {
    sources.push_back({f.Path, f.Content});
    std::string m;
    syntax::Lines lines(f.Content);
    std::string_view line;
    while (lines.Next(line)) {
      std::size_t indent = line.find_first_not_of(' ');
      if (indent == std::string_view::npos) indent = line.size();
      m += std::string(indent * 2, ' ');
      m += line.substr(indent);
      m += line.empty() ? "\r\n\r\n" : "  \r\n";
    }
    messy.push_back({f.Path, std::move(m)});
  }
  ExpectPreserved(sources, "corpus");
  EXPECT_EQ(ExpectPreserved(messy, "messy corpus"), static_cast<int>(messy.size()));
  for (std::size_t i = 0; i < sources.size(); ++i)
    EXPECT_EQ(Format(messy[i].Content).Text, Format(sources[i].Content).Text) << sources[i].Name;
}

}  // namespace
}  // namespace quarvel::format
