#include <map>
#include <random>

#include <gtest/gtest.h>

#include "base/utf8.h"
#include "syntax/source_line.h"
#include "syntax/syntax.h"

namespace quarvel::syntax {
namespace {

// Renders errors as "line:col msg" lines for compact expectations.
std::string Errors(const Parsed& p) {
  std::string s;
  for (const Error& e : p.Errors) s += std::to_string(e.Pos.Line) + ":" + std::to_string(e.Pos.Col) + " " + e.Msg + "\n";
  return s;
}

// Renders the tree as indented "key@line:col [args]" lines.
std::string Tree(const File& f) {
  std::string s;
  std::vector<std::pair<const Node*, int>> stack;
  for (auto it = f.Nodes.rbegin(); it != f.Nodes.rend(); ++it) stack.push_back({*it, 0});
  while (!stack.empty()) {
    auto [n, depth] = stack.back();
    stack.pop_back();
    s += std::string(depth * 2, ' ') + std::string(n->Key.Text) + "@" + std::to_string(n->Pos.Line) + ":" +
         std::to_string(n->Pos.Col);
    for (const Value& v : n->Args)
      s += " " + std::string(KindName(v.Kind)) + ":" + std::string(v.Text) + "@" + std::to_string(v.Pos.Col);
    s += "\n";
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back({*it, depth + 1});
  }
  return s;
}

TEST(Parse, ErrorMessagesAndPositions) {
  struct Case {
    std::string_view src, errors;
  } cases[] = {
      {"\ttitle \"x\"\n", "1:1 tabs are not allowed for indentation; use spaces\n"},
      {"a\n  \t# nota\n\t\n", "2:3 tabs are not allowed for indentation; use spaces\n"
                              "3:1 tabs are not allowed for indentation; use spaces\n"},
      {"x \"a\\tb\"\n", "1:5 unknown escape \\t in string\n"},
      {"x \"a\\\xc3\xa9\"\n", "1:5 unknown escape \\\xc3\xa9 in string\n"},
      {"x \"abc\n", "1:3 unterminated string: add the closing \"\n"},
      {"x \"abc\\\n", "1:3 unterminated string: add the closing \"\n"},
      {"x .5\n", "1:3 unexpected \".5\"\n"},
      {"x +3 (a) a,b\n", "1:3 unexpected \"+3\"\n"},
      {"x\r\n y a\rb\n", "2:4 unexpected \"a\\rb\"\n"},
      {"x \xff\n", "1:3 unexpected \"\\xff\"\n"},
      {"\"Hola\" title\n", "1:1 a line must start with a keyword, found string \"Hola\"\n"},
      {"2024-01-01 x\n", "1:1 a line must start with a keyword, found date \"2024-01-01\"\n"},
      {"  a\n    b\n", "1:3 unexpected indentation: top-level lines start at column 1\n"},
      {"a\n    b\n  c\n", "3:3 inconsistent indentation: lines under \"a\" use 4 spaces, this one uses 2\n"},
      {"t\xc3\xadtulo \xc3\xb1\xc3\xb1 +\n", "1:11 unexpected \"+\"\n"},
      {"x \xe2\x82\xac\n", "1:3 unexpected \"\xe2\x82\xac\"\n"},
      {"", ""},
      {"# only a comment\n   \n      # deep comment\n", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Errors(Parse("f.qvl", c.src)), c.errors) << c.src;
}

TEST(Parse, TokensAndKinds) {
  Parsed p = Parse("f.qvl",
                   "  title \"Hola\"  # nota\n"
                   "x 2024-13-45 2024-1-1 -3.5 1. 007 MX-CMX 10:30 a:b/c.d _x \xd9\xa3\n"
                   "1 \"Presentar\"\n"
                   "w word\"text\"abc#def\n"
                   "s \"a\\\"b\\\\c\\nd\" \"\" \"x\t#y\"\n");
  EXPECT_EQ(Errors(p), "1:3 unexpected indentation: top-level lines start at column 1\n");
  EXPECT_EQ(Tree(p.File),
            "title@1:3 string:Hola@9\n"
            "x@2:1 date:2024-13-45@3 identifier:2024-1-1@14 number:-3.5@23 identifier:1.@28 "
            "number:007@31 identifier:MX-CMX@35 identifier:10:30@42 identifier:a:b/c.d@48 "
            "identifier:_x@56 identifier:\xd9\xa3@59\n"
            "1@3:1 string:Presentar@3\n"
            "w@4:1 identifier:word@3 string:text@7 identifier:abc@13\n"
            "s@5:1 string:a\"b\\c\nd@3 string:@16 string:x\t#y@19\n");
  EXPECT_EQ(p.File.Nodes[0]->Key.Kind, Kind::kIdent);
  EXPECT_EQ(p.File.Nodes[2]->Key.Kind, Kind::kNumber);
}

TEST(Parse, UnicodeColumnsCountCharacters) {
  Parsed p = Parse("f.qvl", "a\n  t\xc3\xadtulo \"x\"\n");
  ASSERT_EQ(p.File.Nodes.size(), 1u);
  EXPECT_EQ(p.File.Nodes[0]->Children[0]->Args[0].Pos.Col, 10);
}

TEST(Parse, CrlfAndBomParseLikeLf) {
  std::string lf = "recipe \"pan\"\n  title \"Pan\"\n    x \"a\\tb\"\n  y +\n";
  std::string crlf = "\xEF\xBB\xBF" "recipe \"pan\"\r\n  title \"Pan\"\r\n    x \"a\\tb\"\r\n  y +\r\n";
  Parsed a = Parse("f.qvl", lf), b = Parse("f.qvl", crlf);
  EXPECT_EQ(Errors(a), Errors(b));
  EXPECT_EQ(Tree(a.File), Tree(b.File));
  EXPECT_EQ(Errors(a), "3:9 unknown escape \\t in string\n4:5 unexpected \"+\"\n");
}

TEST(Parse, Nesting) {
  // A line left out for an error is no parent: the lines under it attach to
  // the nearest earlier line with less indentation.
  Parsed p = Parse("f.qvl",
                   "a\n"
                   "    b\n"
                   "      c\n"
                   "  d\n"
                   "    \"bad\"\n"
                   "      e\n"
                   "f\n"
                   "\n"
                   "  # comment lines never nest\n"
                   "  g\n");
  EXPECT_EQ(Errors(p),
            "4:3 inconsistent indentation: lines under \"a\" use 4 spaces, this one uses 2\n"
            "5:5 a line must start with a keyword, found string \"bad\"\n");
  EXPECT_EQ(Tree(p.File), "a@1:1\n  b@2:5\n    c@3:7\n  d@4:3\n    e@6:7\nf@7:1\n  g@10:3\n");
}

TEST(Parse, DeepNestingUsesNoRecursion) {
  std::string src;
  const int depth = 5000;  // 12.5 MB of indentation
  for (int i = 0; i < depth; ++i) src += std::string(i, ' ') + "k\n";
  Parsed p = Parse("deep.qvl", src);
  EXPECT_TRUE(p.Errors.empty());
  int levels = 0;
  for (const Node* n = p.File.Nodes[0]; n; n = n->Children.empty() ? nullptr : n->Children[0]) ++levels;
  EXPECT_EQ(levels, depth);
}

// Texts view the parsed bytes where they stand there unchanged; Raw is always
// the token as written; the comment is handed out to layout-keeping callers.
TEST(Tokenize, ViewsRawBytesAndComment) {
  const std::string_view line = "k word \"plain\" \"a\\\"b\" 12  # note \"x\"";
  base::Arena arena(1024);
  std::vector<Value> out;
  std::string_view comment;
  ASSERT_FALSE(Tokenize(line, "f.qvl", 1, 1, out, arena, &comment));
  ASSERT_EQ(out.size(), 5u);
  struct Want {
    std::string_view text, raw;
    bool escaped;
  } want[] = {{"k", "k", false}, {"word", "word", false}, {"plain", "\"plain\"", false},
              {"a\"b", "\"a\\\"b\"", true}, {"12", "12", false}};
  auto inside = [&](std::string_view v) { return v.data() >= line.data() && v.data() + v.size() <= line.data() + line.size(); };
  for (std::size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i].Text, want[i].text) << i;
    EXPECT_EQ(out[i].Raw(), want[i].raw) << i;
    EXPECT_EQ(out[i].Escaped, want[i].escaped) << i;
    EXPECT_TRUE(inside(out[i].Raw())) << i;
    EXPECT_EQ(inside(out[i].Text), !want[i].escaped) << i;
  }
  EXPECT_EQ(comment, "# note \"x\"");
  ASSERT_FALSE(Tokenize("k \"#\"", "f.qvl", 1, 1, out, arena, &comment));
  EXPECT_EQ(comment, "");
}

TEST(Lines, DropMarkAndCarriageReturns) {
  Lines lines("\xEF\xBB\xBF" "a\r\nb\rc\n\nd");
  std::vector<std::string> got;
  std::string_view line;
  while (lines.Next(line)) got.push_back(std::to_string(lines.Number()) + "@" + std::to_string(lines.Offset()) + ":" + std::string(line));
  EXPECT_EQ(got, (std::vector<std::string>{"1@3:a", "2@6:b\rc", "3@10:", "4@11:d"}));
  Lines trailing("x\n");
  int n = 0;
  while (trailing.Next(line)) ++n;
  EXPECT_EQ(n, 2);
}

// Parse reads its lines out of the whole source, Tokenize one line cut
// out of it: both give the same tokens and errors, and every column counts
// the characters before it.
void ExpectParseAsTokenizeInto(std::string_view src) {
  Parsed p = Parse("f.qvl", src);
  // Every line's tokens as Parse keeps them, by line; its errors by line.
  std::map<int, std::vector<const Value*>> kept;
  std::vector<const Node*> stack(p.File.Nodes.begin(), p.File.Nodes.end());
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    kept[n->Pos.Line].push_back(&n->Key);
    for (const Value& v : n->Args) kept[n->Pos.Line].push_back(&v);
    stack.insert(stack.end(), n->Children.begin(), n->Children.end());
  }
  std::map<int, std::string> errors;
  for (const Error& e : p.Errors) errors[e.Pos.Line] = e.Pos.String() + " " + e.Msg;

  Lines lines(src);
  std::string_view line;
  base::Arena arena(1024);
  std::vector<Value> out;
  while (lines.Next(line)) {
    const int no = lines.Number();
    std::size_t indent = line.find_first_not_of(' ');
    if (indent == std::string_view::npos) indent = line.size();
    if (indent < line.size() && line[indent] == '\t') continue;
    std::optional<Error> e = Tokenize(line.substr(indent), "f.qvl", no, static_cast<int>(indent) + 1, out, arena);
    if (e) {
      EXPECT_EQ(errors[no], e->Pos.String() + " " + e->Msg) << src;
      // An error's column counts the characters before it, as a token's does.
      const std::size_t before = static_cast<std::size_t>(e->Pos.Col - 1);
      EXPECT_LE(before, base::CountChars(line)) << src;
      continue;
    }
    for (const Value& v : out)  // a column counts the characters before it
      EXPECT_EQ(v.Pos.Col, 1 + static_cast<int>(base::CountChars(line.substr(0, v.Src - line.data())))) << src;
    if (out.empty() || (out[0].Kind != Kind::kIdent && out[0].Kind != Kind::kNumber)) continue;
    const std::vector<const Value*>& got = kept[no];
    ASSERT_EQ(got.size(), out.size()) << src;
    for (std::size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(got[i]->Kind, out[i].Kind) << src;
      EXPECT_EQ(got[i]->Text, out[i].Text) << src;
      EXPECT_EQ(got[i]->Raw().data(), out[i].Raw().data()) << src;
      EXPECT_EQ(got[i]->Raw().size(), out[i].Raw().size()) << src;
      EXPECT_EQ(got[i]->Pos.String(), out[i].Pos.String()) << src;
      EXPECT_EQ(got[i]->Escaped, out[i].Escaped) << src;
    }
  }
}

// Random sources, also where texts and words run past sixteen bytes,
// characters of several bytes (valid or not) stand across such a step, and
// lines end in CR LF or in nothing.
TEST(Parse, ReadsEachLineAsTokenizeIntoDoes) {
  const std::string_view pieces[] = {
      " ", "  ", "\t", "\"", "\\", "#", "\n", "\r", "\r\n", "\n    ", "a", "Z9", "-", ".", ":", "_", "1",
      "2024-01-01", "-3.5", "\xc3\xa9", "\xc3", "\xa9", "\xe2\x82\xac", "\xe2\x82", "\xf0\x9f\x98\x80", "\xed\xa0\x80",
      "\xff", "\\\"", "\\n", "\\t", "+", "abcdefghijklmnopq", "\"t\xc3\xadtulo de la norma, \xc3\xa9\xc3\xb1\"",
      "\"plain text run past sixteen bytes\"", "\"x\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\""};
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    std::string src = round % 7 == 0 ? "\xEF\xBB\xBF" : "";
    for (int k = 1 + static_cast<int>(rng() % 24); k > 0; --k) src += pieces[rng() % std::size(pieces)];
    ExpectParseAsTokenizeInto(src);
  }
}

// Edge bytes at every place around a sixteen-byte step, inside a quoted text
// followed by more tokens (whose columns then count the text's characters),
// inside a word, and right after one.
TEST(Parse, EdgeBytesAtEveryOffset) {
  const std::string_view edges[] = {
      "\t", "\r", "\r\n", "\\\"", "\\\\", "\\n", "\\t", "\\", "\"", "#", "\xc3\xa9", "\xc3", "\xa9", "\xc3\xa9\xc3\xb1",
      "\xe2\x80\x9c", "\xe2\x80", "\xe0\x80\x80", "\xed\xa0\x80", "\xf0\x9f\x98\x80", "\xf4\x90\x80\x80", "\xc0\xaf",
      "\xff", "\xef\xbb\xbf", "\x80\x80\x80",
  };
  for (std::string_view edge : edges)
    for (std::size_t at = 0; at < 40; ++at) {
      const std::string pad(at, 'a');
      for (std::string_view pre : {"", "\xEF\xBB\xBF", "  "}) {
        ExpectParseAsTokenizeInto(std::string(pre) + "k \"" + pad + std::string(edge) + "\" w 12 \"\xc3\xa9\" x\n  y z\n");
        ExpectParseAsTokenizeInto(std::string(pre) + "k " + pad + std::string(edge) + " w\r\n  \"" + pad + "\" 1\n");
        ExpectParseAsTokenizeInto(std::string(pre) + "k \"" + pad + "\"" + std::string(edge) + "w \"" +
                                  std::string(edge) + pad);
      }
    }
}

// The tokenizer's count of characters is CountChars's, from any place to
// any other, over texts of ASCII, accents, other characters and invalid bytes.
TEST(Scan, CountCharsAsBase) {
  const std::string_view pieces[] = {"a", "bcdefgh", " ", "\xc3\xa9", "\xc3", "\xa9", "\xe2\x80\x9c", "\xe2\x80",
                                     "\xf0\x9f\x98\x80", "\xed\xa0\x80", "\xc0\xaf", "\xff", "\xdf\xbf"};
  std::mt19937 rng(11);
  for (int round = 0; round < 3000; ++round) {
    std::string s;
    for (int k = static_cast<int>(rng() % 40); k > 0; --k) s += pieces[rng() % (round % 3 == 0 ? 4 : std::size(pieces))];
    const std::size_t end = rng() % (s.size() + 1), from = rng() % (end + 1);
    EXPECT_EQ(scan::CountChars(s, from, end), base::CountChars(std::string_view(s).substr(from, end - from))) << s;
  }
}

// One parser through many sources, each tree handed back before the next,
// gives what a fresh parse of each gives.
TEST(Parser, ReusedAcrossSourcesParsesAsFresh) {
  std::string big;
  for (int i = 0; i < 3000; ++i) big += "k" + std::to_string(i) + " \"t\\\"x\" w\n  c 1 2\n";
  const std::string sources[] = {big, "a\n  b \"q\\\\\"\n", "", "x \"unterminated\n", "1 \"s\"\n\ty\n", big.substr(0, 999)};
  Parser parser;
  for (int round = 0; round < 2; ++round)
    for (const std::string& s : sources) {
      Parsed reused = parser.Parse("f.qvl", s);
      Parsed fresh = Parse("f.qvl", s);
      EXPECT_EQ(Tree(reused.File), Tree(fresh.File));
      EXPECT_EQ(Errors(reused), Errors(fresh));
      EXPECT_EQ(reused.File.Size, fresh.File.Size);
      parser.Recycle(std::move(reused.File));
    }
}

}  // namespace
}  // namespace quarvel::syntax
