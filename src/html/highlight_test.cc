// The highlighter reads the syntax layer's token stream. These hold its
// output to that of the scanner it had of its own, kept here as the
// reference, over every .qvl file of the repository as a page shows it and
// over random texts of the bytes that matter, CR LF among them.
#include "html/highlight.h"

#include <filesystem>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "base/fs.h"
#include "html/escape.h"
#include "syntax/syntax.h"

namespace quarvel::html {
namespace {

void RefSpan(std::string& out, std::string_view cls, std::string_view text) {
  out.append("<span class=\"").append(cls).append("\">");
  AppendEscaped(out, text);
  out += "</span>";
}

void RefLine(std::string& out, std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  out.append(line.substr(0, i));
  bool keyword = true;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t') {
      out += c;
      ++i;
    } else if (c == '"') {
      std::size_t j = i + 1;
      while (j < line.size() && line[j] != '"') j += line[j] == '\\' ? 2 : 1;
      j = j < line.size() ? j + 1 : line.size();
      RefSpan(out, "hl-s", line.substr(i, j - i));
      i = j;
      keyword = false;
    } else if (c == '#') {
      RefSpan(out, "hl-c", line.substr(i));
      return;
    } else {
      std::size_t j = i;
      while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '"' && line[j] != '#') ++j;
      std::string_view w = line.substr(i, j - i);
      if (keyword) {
        RefSpan(out, "hl-k", w);
      } else if (w == "unresolved") {
        RefSpan(out, "hl-u", w);
      } else if (syntax::IsDate(w) || syntax::IsNumber(w)) {
        RefSpan(out, "hl-n", w);
      } else {
        AppendEscaped(out, w);
      }
      i = j;
      keyword = false;
    }
  }
}

// The highlighter as it was, on lines split at LF.
std::string Reference(std::string_view source) {
  std::string out;
  std::size_t at = 0;
  for (;;) {
    std::size_t nl = source.find('\n', at);
    RefLine(out, source.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at));
    if (nl == std::string_view::npos) break;
    out += '\n';
    at = nl + 1;
  }
  return out;
}

// A source as a page hands it to Highlight: CR LF as LF.
std::string AsPageShowsIt(std::string_view s) {
  std::string t;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) t += s[i];
  return t;
}

TEST(Highlight, EveryFileOfTheRepositoryAsBefore) {
  namespace fs = std::filesystem;
  const fs::path root = QUARVEL_SOURCE_DIR;
  int files = 0;
  for (const char* dir : {"examples", "tests/golden/cases", "data"})
    for (const auto& e : fs::recursive_directory_iterator(root / dir)) {
      if (!e.is_regular_file() || e.path().extension() != ".qvl") continue;
      auto bytes = base::ReadFile(e.path().string());
      ASSERT_TRUE(bytes) << bytes.error();
      const std::string text = AsPageShowsIt(*bytes);
      EXPECT_EQ(Highlight(text), Reference(text)) << e.path();
      ++files;
    }
  EXPECT_GT(files, 50);
}

TEST(Highlight, RandomTextsAsBefore) {
  // Pieces that make the readers disagree when they do: quotes, escapes
  // known and unknown, a backslash before a line end, comments, blanks, tabs,
  // lone CRs, a mark, dates, numbers, "unresolved", bytes of no character.
  static constexpr std::string_view kPieces[] = {
      "\"",   "\\",   "\\\"", "\\n", "\\x", "#",  " ",        "\t",         "\n",          "\r",
      "a",    "k-1",  "é",    "\xff", "\0", "1", "-2.5",      "2024-01-31", "unresolved",  "\xEF\xBB\xBF",
      "  ",   "\"x\"", ":",   "/",    "<&>"};
  std::mt19937 rng(27);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (int n = static_cast<int>(rng() % 24); n > 0; --n) {
      const std::string_view p = kPieces[rng() % std::size(kPieces)];
      text += p.empty() ? std::string(1, '\0') : std::string(p);
    }
    ASSERT_EQ(Highlight(text), Reference(text)) << testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace quarvel::html
