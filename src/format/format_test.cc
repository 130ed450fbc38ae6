#include <gtest/gtest.h>

#include <map>
#include <random>
#include <regex>

#include <fmt/format.h>

#include "format/format.h"

namespace quarvel::format {
namespace {

struct Case {
  std::string_view name, in, want;
};

TEST(Format, Rules) {
  const Case cases[] = {
      // 1. two spaces a level, whatever the source used
      {"four spaces", "a\n    b\n        c\n    d\ne\n", "a\n  b\n    c\n  d\ne\n"},
      {"three spaces", "a\n   b\n      c\n", "a\n  b\n    c\n"},
      {"one space", "a\n b\n  c\n b\n", "a\n  b\n    c\n  b\n"},
      {"numbered lines", "steps\n    1 \"x\"\n    2 \"y\"\n", "steps\n  1 \"x\"\n  2 \"y\"\n"},
      // 2. one space between tokens, none at the end
      {"tabs between tokens", "a\tb\t\t\"x\"\n", "a b \"x\"\n"},
      {"runs of spaces", "a   b  c   \n", "a b c\n"},
      {"touching tokens", "a\"x\"\"y\"b\n", "a \"x\" \"y\" b\n"},
      {"trailing comment", "a b    # c  \t\n", "a b # c\n"},
      {"comment touching a word", "a#c\n", "a #c\n"},
      {"comment after a text", "a \"x # y\"# z\n", "a \"x # y\" # z\n"},
      // 3. comment lines: as the line that follows, or the block they end
      {"comment before a child", "a\n# c\n    b\n", "a\n  # c\n  b\n"},
      {"comment before a sibling", "a\n    b\n        # c\n    d\n", "a\n  b\n  # c\n  d\n"},
      {"comment ending a block", "a\n    b\n    # end of a\nc\n", "a\n  b\n  # end of a\nc\n"},
      {"comment before the next block", "a\n    b\n# about c\nc\n", "a\n  b\n# about c\nc\n"},
      {"comment between two levels", "a\n  b\n    c\n  # x\nd\n", "a\n  b\n    c\n  # x\nd\n"},
      {"comment ending the file", "a\n    b\n        # end\n", "a\n  b\n  # end\n"},
      {"comments only", "   # x\n\n  #y\n", "# x\n\n#y\n"},
      {"empty comments", "a #\n#   \n", "a #\n#\n"},
      // 4. blank lines
      {"runs of blanks", "a\n\n\n\nb\n", "a\n\nb\n"},
      {"blanks at the start and end", "\n  \n\na\n\n\n", "a\n"},
      {"blank after an opener", "a\n\n    b\n", "a\n  b\n"},
      {"blank after an opener, before a comment", "a\n\n# c\n    b\n", "a\n  # c\n  b\n"},
      {"blank after a comment under an opener", "a\n    # c\n\n    b\n", "a\n  # c\n\n  b\n"},
      {"blank before a block ends", "a\n    b\n\nc\n", "a\n  b\n\nc\n"},
      {"blank before a last comment", "a\n\n# end\n", "a\n\n# end\n"},
      {"one line feed at the end", "a", "a\n"},
      {"empty", "", ""},
      {"blank", "\n   \n\n", ""},
      // 5. quoted texts as written: their escapes are already the fewest
      {"escapes", "a \"q\\\"b\\\\n\\n\" x\n", "a \"q\\\"b\\\\n\\n\" x\n"},
      {"words as written", "a 2024-13-45 -3.5 mx/x:y\n", "a 2024-13-45 -3.5 mx/x:y\n"},
      // 6. line feeds only, no byte order mark
      {"crlf and mark", "\xEF\xBB\xBF" "a\r\n    b # c\r\n", "a\n  b # c\n"},
      {"carriage return ending a comment", "a # x\r\r\n", "a # x\n"},
      {"carriage return inside a text", "a \"x\ry\"\n", "a \"x\ry\"\n"},
  };
  for (const Case& c : cases) {
    Result r = Format(c.in, "t.qvl");
    EXPECT_TRUE(r.Errors.empty()) << c.name;
    EXPECT_EQ(r.Text, c.want) << c.name;
    EXPECT_EQ(Format(r.Text).Text, r.Text) << c.name << ": not idempotent";
    EXPECT_EQ(Verify(c.in), std::nullopt) << c.name;
  }
}

TEST(Format, SyntaxErrorsLeaveNoText) {
  const std::string_view cases[] = {
      "a\n\tb\n",                 // tab as indentation
      "a\n  \t# c\n",             // even before a comment
      "a\n    b\n  c\n",          // inconsistent indentation
      "  a\n",                    // unexpected indentation
      "a \"x\n",                  // unterminated text
      "a \"\\t\"\n",              // unknown escape
      "\"x\" a\n",                // no keyword
      "a +3\n",                   // unexpected word
      "a\r\r\n",                  // a lone carriage return is a word
  };
  for (std::string_view in : cases) {
    Result r = Format(in, "e.qvl");
    syntax::Parsed p = syntax::Parse("e.qvl", in);
    ASSERT_FALSE(p.Errors.empty()) << in;
    ASSERT_EQ(r.Errors.size(), p.Errors.size()) << in;
    for (std::size_t i = 0; i < r.Errors.size(); ++i) {
      EXPECT_EQ(r.Errors[i].Pos.String(), p.Errors[i].Pos.String()) << in;
      EXPECT_EQ(r.Errors[i].Msg, p.Errors[i].Msg) << in;
    }
    EXPECT_EQ(r.Text, "") << in;
  }
}

TEST(Format, DeepNesting) {
  std::string in;
  for (int i = 0; i < 3000; ++i) in += std::string(static_cast<std::size_t>(i), ' ') + "a\n";
  Result r = Format(in);
  ASSERT_TRUE(r.Errors.empty());
  EXPECT_EQ(Format(r.Text).Text, r.Text);
}

// Lines with their line feeds, as the diff compares them.
std::vector<std::string> LinesOf(std::string_view s) {
  std::vector<std::string> v;
  for (std::size_t at = 0; at < s.size();) {
    std::size_t nl = s.find('\n', at);
    std::size_t end = nl == std::string_view::npos ? s.size() : nl + 1;
    v.emplace_back(s.substr(at, end - at));
    at = end;
  }
  return v;
}

// Applies a unified diff to before; the hunks' context must match.
std::optional<std::string> Apply(std::string_view before, const std::string& diff) {
  const std::vector<std::string> a = LinesOf(before);
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < diff.size();) {
    std::size_t nl = diff.find('\n', at);
    lines.push_back(diff.substr(at, nl - at));
    at = nl + 1;
  }
  std::string out;
  std::size_t next = 0;  // in a
  char prev = ' ';       // the mark of the line before
  static const std::regex hunk(R"(@@ -(\d+)(?:,(\d+))? \+\d+(?:,\d+)? @@)");
  for (std::size_t i = 2; i < lines.size(); ++i) {
    std::smatch m;
    const std::string& l = lines[i];
    if (std::regex_match(l, m, hunk)) {
      std::size_t start = std::stoul(m[1]), len = m[2].matched ? std::stoul(m[2]) : 1;
      std::size_t first = len == 0 ? start : start - 1;
      if (first < next) return std::nullopt;
      while (next < first) out += a[next++];
      continue;
    }
    if (l.starts_with("\\")) {
      if (prev != '-') out.pop_back();  // the line just written has no line feed
      continue;
    }
    prev = l[0];
    std::string text = l.substr(1) + "\n";
    const bool last_a = l[0] != '+' && next + 1 == a.size() && !a[next].ends_with('\n');
    if (l[0] == ' ' || l[0] == '-') {
      if (next >= a.size() || (a[next] != text && !(last_a && a[next] + "\n" == text))) return std::nullopt;
      ++next;
    }
    if (l[0] == ' ' || l[0] == '+') out += text;
  }
  while (next < a.size()) out += a[next++];
  return out;
}

TEST(Diff, Listing) {
  EXPECT_EQ(Diff("x.qvl", "a\n", "a\n"), "");
  EXPECT_EQ(Diff("x.qvl", "a\n    b\nc\n", "a\n  b\nc\n"),
            "--- x.qvl\n+++ x.qvl\n@@ -1,3 +1,3 @@\n a\n-    b\n+  b\n c\n");
  EXPECT_EQ(Diff("x.qvl", "a", "a\n"),
            "--- x.qvl\n+++ x.qvl\n@@ -1 +1 @@\n-a\n\\ No newline at end of file\n+a\n");
  EXPECT_EQ(Diff("x.qvl", "\n\na\n", "a\n"), "--- x.qvl\n+++ x.qvl\n@@ -1,3 +1 @@\n-\n-\n a\n");
  EXPECT_EQ(Diff("x.qvl", "a\n", ""), "--- x.qvl\n+++ x.qvl\n@@ -1 +0,0 @@\n-a\n");
  EXPECT_EQ(Diff("x.qvl", "", "a\n"), "--- x.qvl\n+++ x.qvl\n@@ -0,0 +1 @@\n+a\n");
  // Changes more than six lines apart make two hunks.
  std::string before = "x\n1\n2\n3\n4\n5\n6\n7\ny\n", after = "X\n1\n2\n3\n4\n5\n6\n7\nY\n";
  EXPECT_EQ(Diff("f", before, after),
            "--- f\n+++ f\n@@ -1,4 +1,4 @@\n-x\n+X\n 1\n 2\n 3\n@@ -6,4 +6,4 @@\n 5\n 6\n 7\n-y\n+Y\n");
  // Six apart make one.
  before = "x\n1\n2\n3\n4\n5\n6\ny\n", after = "X\n1\n2\n3\n4\n5\n6\nY\n";
  EXPECT_EQ(Diff("f", before, after), "--- f\n+++ f\n@@ -1,8 +1,8 @@\n-x\n+X\n 1\n 2\n 3\n 4\n 5\n 6\n-y\n+Y\n");
}

// The headers hold each name as patch reads it back.
TEST(Diff, HeaderNames) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a.qvl", "a.qvl"},
      {"tr\xc3\xa1mite.qvl", "tr\xc3\xa1mite.qvl"},
      {"mi a.qvl", "mi a.qvl\t"},
      {"-h=x.qvl", "-h=x.qvl"},
      {"a\tb.qvl", "\"a\\tb.qvl\""},
      {"a\nb.qvl", "\"a\\nb.qvl\""},
      {"say \"hi\".qvl", "\"say \\\"hi\\\".qvl\""},
      {"a\\b.qvl", "\"a\\\\b.qvl\""},
      {"a\x01 b.qvl", "\"a\\001 b.qvl\""},
  };
  for (auto [name, header] : cases)
    EXPECT_EQ(Diff(name, "a\n", "b\n"), fmt::format("--- {0}\n+++ {0}\n@@ -1 +1 @@\n-a\n+b\n", header)) << name;
}

// Random edits of random texts: the diff turns one into the other and is
// as short as the longest common subsequence allows.
TEST(Diff, MinimalAndApplies) {
  std::mt19937 rng(5);
  for (int round = 0; round < 400; ++round) {
    auto text = [&] {
      std::string s;
      int n = static_cast<int>(rng() % 30);
      for (int i = 0; i < n; ++i) s += std::string(1, static_cast<char>('a' + rng() % 4)) + "\n";
      if (rng() % 5 == 0) s += "z";
      return s;
    };
    std::string a = text(), b = text();
    std::string d = Diff("f", a, b);
    auto applied = Apply(a, d);
    ASSERT_TRUE(applied.has_value()) << a << "\n--\n" << b << "\n--\n" << d;
    EXPECT_EQ(*applied, b) << d;
    auto x = LinesOf(a), y = LinesOf(b);
    std::vector<std::vector<int>> lcs(x.size() + 1, std::vector<int>(y.size() + 1));
    for (std::size_t i = x.size(); i-- > 0;)
      for (std::size_t j = y.size(); j-- > 0;)
        lcs[i][j] = x[i] == y[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    int edits = 0;  // after the two header lines
    for (std::size_t at = d.empty() ? 0 : d.find('\n', d.find('\n') + 1) + 1; at < d.size();) {
      edits += d[at] == '+' || d[at] == '-';
      at = d.find('\n', at) + 1;
    }
    EXPECT_EQ(edits, static_cast<int>(x.size() + y.size()) - 2 * lcs[0][0]) << d;
  }
}

// Past its bounds (large texts, or a search cut short) a diff still turns
// one text into the other; below them it is the exact one.
TEST(Diff, BoundedSearchStillApplies) {
  std::mt19937 rng(11);
  auto text = [&](int lines, int letters) {
    std::string s;
    for (int i = 0; i < lines; ++i) s += std::string(1, static_cast<char>('a' + rng() % letters)) + "\n";
    return s;
  };
  for (int round = 0; round < 60; ++round) {
    const std::string a = text(static_cast<int>(rng() % 400), 3), b = text(static_cast<int>(rng() % 400), 3);
    for (long steps : {0L, 1L, 50L, 5000L}) {
      auto applied = Apply(a, DiffWithin("f", a, b, steps));
      ASSERT_TRUE(applied.has_value()) << steps;
      EXPECT_EQ(*applied, b) << steps;
    }
    EXPECT_EQ(DiffWithin("f", a, b, 1L << 40), Diff("f", a, b));
  }
  // Thousands of edits: past the cost of a search, at the points it reached.
  std::string a, b;
  for (int i = 0; i < 20000; ++i) {
    a += "line " + std::to_string(i) + "\n";
    b += (i % 3 == 0 ? "LINE " : "line ") + std::to_string(i % 3 == 1 ? i + 1 : i) + "\n";
  }
  auto applied = Apply(a, Diff("f", a, b));
  ASSERT_TRUE(applied.has_value());
  EXPECT_EQ(*applied, b);
}

}  // namespace
}  // namespace quarvel::format
