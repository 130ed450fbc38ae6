#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <fstream>
#include <map>
#include <stdlib.h>
#include <sstream>

#include "base/fs.h"
#include "cmd/cmd.h"
#include "compile/compile.h"
#include "corpus.h"
#include "diag/codes.h"
#include "format/format.h"

// quarvel fix through cmd::Run over real files: the catalogue's examples
// become their fixed forms, and over the golden inputs and a generated
// corpus a fix removes what it fixes and raises nothing new.

namespace quarvel::cmd {
namespace {

namespace fs = std::filesystem;

struct Scratch {
  fs::path dir;
  Scratch() {
    char tmpl[] = "/tmp/quarvel-fix-XXXXXX";
    dir = ::mkdtemp(tmpl);
  }
  ~Scratch() { fs::remove_all(dir); }
};

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Write(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

int Fix(const fs::path& dir, std::string* shown = nullptr) {
  std::ostringstream out, err;
  const int status = Run({"fix", dir.string()}, std::cin, out, err);
  if (shown) *shown = out.str() + err.str();
  return status;
}

// The files under dir as sources named by their paths under it.
std::vector<compile::Source> SourcesIn(const fs::path& dir) {
  std::vector<compile::Source> out;
  std::vector<fs::path> paths;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file() && e.path().extension() == ".qvl") paths.push_back(e.path());
  std::sort(paths.begin(), paths.end());
  for (const fs::path& p : paths) out.push_back({fs::relative(p, dir).string(), Read(p)});
  return out;
}

// Findings by file, code and message, counted.
std::map<std::string, int> Tally(const diag::List& list) {
  std::map<std::string, int> n;
  for (const diag::Diagnostic& d : list) ++n[d.File + " " + d.Code + " " + d.Message];
  return n;
}

TEST(Fix, TurnsEveryCatalogueExampleWithAnExactFixIntoItsFixedForm) {
  int exact = 0;
  for (const diag::CodeInfo& c : diag::Catalogue()) {
    const compile::Result r = compile::Compile({compile::Source{"a.qvl", std::string(c.example)}});
    const bool has = std::any_of(r.Diagnostics.begin(), r.Diagnostics.end(),
                                 [&](const diag::Diagnostic& d) { return d.Code == c.code && d.Exact; });
    Scratch s;
    Write(s.dir / "a.qvl", c.example);
    std::string shown;
    Fix(s.dir, &shown);
    if (has) {
      ++exact;
      EXPECT_EQ(Read(s.dir / "a.qvl"), c.fixed) << c.code << "\n" << shown;
    } else {
      EXPECT_EQ(Read(s.dir / "a.qvl"), c.example) << c.code << "\n" << shown;
    }
  }
  EXPECT_EQ(exact, 3);  // a kind, a keyword and a region code
}

// After fix: no finding that was not there before, fewer findings with an
// exact fix, and every file that was formatted still is. Returns how many
// exact fixes went.
int ExpectSound(const fs::path& dir, std::string_view what) {
  const std::vector<compile::Source> before = SourcesIn(dir);
  const compile::Result was = compile::Compile(before);
  std::string shown;
  const int status = Fix(dir, &shown);
  EXPECT_NE(status, 2) << what << "\n" << shown;
  const std::vector<compile::Source> after = SourcesIn(dir);
  const compile::Result now = compile::Compile(after);
  const auto tw = Tally(was.Diagnostics), tn = Tally(now.Diagnostics);
  for (const auto& [k, n] : tn) {
    auto it = tw.find(k);
    EXPECT_TRUE(it != tw.end() && it->second >= n) << what << ": new finding " << k;
  }
  auto exact = [](const diag::List& l) { return std::count_if(l.begin(), l.end(), [](const auto& d) { return d.Exact != nullptr; }); };
  EXPECT_LE(exact(now.Diagnostics), exact(was.Diagnostics)) << what;
  for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
    if (format::Format(before[i].Content, before[i].Name).Text != before[i].Content) continue;
    EXPECT_EQ(format::Format(after[i].Content, after[i].Name).Text, after[i].Content) << what << ": " << after[i].Name;
  }
  return static_cast<int>(exact(was.Diagnostics) - exact(now.Diagnostics));
}

TEST(Fix, GoldenInputsGainNoFinding) {
  const fs::path cases = fs::path(QUARVEL_SOURCE_DIR) / "tests/golden/cases";
  int sets = 0;
  for (const auto& e : fs::recursive_directory_iterator(cases)) {
    if (!e.is_directory() || e.path().filename() != "files") continue;
    Scratch s;
    fs::copy(e.path(), s.dir, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    bool plain = true;  // links and unreadable files are the cases' own business
    for (const auto& f : fs::recursive_directory_iterator(s.dir))
      plain &= !f.is_symlink() && (f.is_directory() || f.is_regular_file());
    if (!plain || SourcesIn(s.dir).empty()) continue;
    ExpectSound(s.dir, e.path().parent_path().filename().string());
    ++sets;
  }
  EXPECT_GT(sets, 20);
}

// The generated corpus with typing slips in some files: a keyword and a
// region code each one letter off, which fix must put right.
TEST(Fix, GeneratedCorpusWithSlips) {
  bench::Corpus corpus = bench::Generate(200, 11);
  Scratch s;
  int slips = 0;
  for (std::size_t i = 0; i < corpus.Files.size(); ++i) {
    std::string text = corpus.Files[i].Content;
    if (i % 3 == 0) {
      for (auto [from, to] : {std::pair{"\n  authority ", "\n  authorty "}, {"\n  jurisdiction MX-CMX", "\n  jurisdiction MX-CMY"}})
        if (auto at = text.find(from); at != std::string::npos) {
          text.replace(at, std::string_view(from).size(), to);
          ++slips;
        }
    }
    Write(s.dir / corpus.Files[i].Path, text);
  }
  ASSERT_GT(slips, 20);
  EXPECT_GE(ExpectSound(s.dir, "corpus"), slips);
}

}  // namespace
}  // namespace quarvel::cmd
