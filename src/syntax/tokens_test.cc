/*
 * Checks the line table and the token stream against fixed expectations and against other readers
 * of the same text. Random texts built from small pieces go through LineTable, EndOfLine and
 * Lines, which must cut them alike, and through Parse, Tokenize and TokenStream, which must agree
 * on tokens and comments. The generators use fixed seeds, so a failing text comes back on the next
 * run.
 */
#include "syntax/tokens.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "syntax/lines.h"
#include "syntax/syntax.h"

namespace quarvel::syntax {
namespace {

// The lines of each kind of break, as "start-end" pairs.
std::string Spans(const LineTable& t) {
  // Ends are exclusive and leave out the break: "a\r\nb" under kLf gives "0-1 3-4", where bytes 1
  // and 2 are the CR LF.
  std::string s;
  for (std::size_t i = 0; i < t.Count(); ++i)
    s += (i ? " " : "") + std::to_string(t.Start(i)) + "-" + std::to_string(t.End(i));
  return s;
}

TEST(LineTable, EachKindOfBreak) {
  struct Case {
    std::string_view text;
    std::string_view lf, any, lfOnly;  // Spans with a mark skipped
  } cases[] = {
      {"", "0-0", "0-0", "0-0"},
      {"a", "0-1", "0-1", "0-1"},
      {"a\n", "0-1 2-2", "0-1 2-2", "0-1 2-2"},
      {"a\r\nb", "0-1 3-4", "0-1 3-4", "0-2 3-4"},
      {"a\rb", "0-3", "0-1 2-3", "0-3"},         // a lone CR ends a line of the protocol only
      {"a\r\r\nb", "0-2 4-5", "0-1 2-2 4-5", "0-3 4-5"},
      {"\r\n\r\n", "0-0 2-2 4-4", "0-0 2-2 4-4", "0-1 2-3 4-4"},
      {"a\r", "0-2", "0-1 2-2", "0-2"},
      {"\xEF\xBB\xBF" "a\nb", "3-4 5-6", "3-4 5-6", "3-4 5-6"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Spans(LineTable(c.text, Breaks::kLf)), c.lf) << testing::PrintToString(c.text);
    EXPECT_EQ(Spans(LineTable(c.text, Breaks::kAny)), c.any) << testing::PrintToString(c.text);
    EXPECT_EQ(Spans(LineTable(c.text, Breaks::kLfOnly)), c.lfOnly) << testing::PrintToString(c.text);
  }
  // With the mark kept, its three bytes belong to the first line, which then runs from 0 to 4.
  EXPECT_EQ(Spans(LineTable("\xEF\xBB\xBF" "a", Breaks::kLf, false)), "0-4");
}

// The table, EndOfLine walked from line to line and the parser's Lines
// agree on every text; LineOf finds each offset's line.
TEST(LineTable, AgreesWithEndOfLineAndLines) {
  // Neighbouring pieces can join, so "\r" followed by "\n" also makes a CR LF, and a mark can land
  // in the middle of a text.
  static constexpr std::string_view kPieces[] = {"a", "\r", "\n", "\r\n", "\xEF\xBB\xBF", " ", "\xC3\xA9"};
  std::mt19937 rng(3);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (int n = static_cast<int>(rng() % 12); n > 0; --n) text += kPieces[rng() % std::size(kPieces)];
    for (Breaks b : {Breaks::kLf, Breaks::kAny, Breaks::kLfOnly}) {
      const LineTable t(text, b);
      // The walk starts after a leading mark, as the table does by default.
      std::size_t at = BomSize(text), i = 0;
      for (;; ++i) {
        ASSERT_LT(i, t.Count());
        const LineEnd e = EndOfLine(text, at, b);
        ASSERT_EQ(t.Start(i), at);
        ASSERT_EQ(t.End(i), e.End);
        for (std::size_t o = at; o < (e.Next == std::string_view::npos ? text.size() : e.Next); ++o)
          ASSERT_EQ(t.LineOf(o), i);
        if (e.Next == std::string_view::npos) break;
        at = e.Next;
      }
      // The loop leaves i at the last line, the one with no next start.
      ASSERT_EQ(t.Count(), i + 1);
      // One past the last line is a valid question: it reads as empty and starts at the end of the
      // text.
      EXPECT_EQ(t.Line(t.Count()), "");
      EXPECT_EQ(t.Start(t.Count()), text.size());
    }
    const LineTable t(text);
    Lines lines(text);
    std::string_view line;
    std::size_t i = 0;
    while (lines.Next(line)) {
      ASSERT_EQ(line, t.Line(i));
      // i moves on only here, after both checks have looked at the same line.
      ASSERT_EQ(lines.Offset(), t.Start(i++));
    }
    ASSERT_EQ(i, t.Count());
  }
}

TEST(TokenStream, TokensWithTheirCommentsBeside) {
  const std::string text =
      "\xEF\xBB\xBF" "norm \"a\\\"b\" 2024-01-31 -2.5 x  # a note\r\n"
      "  # only a comment\n"
      "  k \"#not\" \\q \"bad\\q\" \"open\n"
      "\tk -x";
  const TokenStream s(text);
  ASSERT_EQ(s.Lines().Count(), 4u);
  // Writes each token as its kind's number and its source bytes, then the comment after "|".
  // Quotes and backslashes stay, since a token's text is the source as written.
  auto show = [&](std::size_t l) {
    std::string out;
    for (const Token& t : s.Tokens(l)) out += std::to_string(static_cast<int>(t.Kind)) + ":" + std::string(s.Text(t)) + " ";
    return out + "|" + std::string(s.CommentOf(l));
  };
  EXPECT_EQ(show(0), "0:norm 1:\"a\\\"b\" 3:2024-01-31 2:-2.5 0:x |# a note");
  EXPECT_EQ(show(1), "|# only a comment");
  // Where the parser stops at an error the stream reads on.
  EXPECT_EQ(show(2), "0:k 1:\"#not\" 4:\\q 5:\"bad\\q\" 5:\"open |");
  // The leading tab gives no token, though the parser rejects it as indentation; "-x" fits no
  // pattern and becomes a kWord.
  EXPECT_EQ(show(3), "0:k 4:-x |");
  EXPECT_TRUE(s.Tokens(4).empty());
  EXPECT_EQ(s.CommentOf(4), "");
}

// On a text the parser takes, the stream's tokens are the parser's, line
// by line, and its comments are what Tokenize finds.
TEST(TokenStream, TheParsersTokens) {
  static constexpr std::string_view kPieces[] = {"k", " ", "\"s\"", "\"a\\nb\"", "# c", "\n", "\r\n", "  ", "1",
                                                 "2024-02-29", "x/y", "\xC3\xA9"};
  std::mt19937 rng(11);
  int parsed = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (int n = static_cast<int>(rng() % 16); n > 0; --n) text += kPieces[rng() % std::size(kPieces)];
    const Parsed p = Parse("f.qvl", text);
    // Only error-free texts can be compared, because the parser leaves a line with an error out of
    // its tree.
    if (!p.Errors.empty()) continue;
    ++parsed;
    std::vector<std::string> want;
    // Pushing nodes in reverse makes the stack give each parent before its children and siblings
    // in order, which is source order, so want lines up with the table's lines.
    std::vector<const Node*> stack(p.File.Nodes.rbegin(), p.File.Nodes.rend());
    while (!stack.empty()) {
      const Node* n = stack.back();
      stack.pop_back();
      std::string line = std::to_string(n->Pos.Line) + ":" + std::string(n->Key.Raw());
      for (const Value& v : n->Args) line += " " + std::string(v.Raw());
      want.push_back(line);
      stack.insert(stack.end(), n->Children.rbegin(), n->Children.rend());
    }
    const TokenStream s(text);
    std::vector<std::string> got;
    base::Arena arena(256);
    std::vector<Value> out;
    for (std::size_t l = 0; l < s.Lines().Count(); ++l) {
      const std::span<const Token> t = s.Tokens(l);
      // Blank and comment-only lines have no node in the tree, so they are left out here too.
      if (!t.empty()) {
        std::string line = std::to_string(l + 1) + ":";
        for (std::size_t k = 0; k < t.size(); ++k) line += (k ? " " : "") + std::string(s.Text(t[k]));
        got.push_back(line);
      }
      std::string_view comment;
      const std::string_view rest = s.Lines().Line(l);
      // On a blank line find_first_not_of gives npos, which substr would throw on; min turns it
      // into the line's size and so an empty rest.
      ASSERT_FALSE(Tokenize(rest.substr(std::min(rest.find_first_not_of(' '), rest.size())), "f.qvl", 1, 1,
                                out, arena, &comment));
      EXPECT_EQ(s.CommentOf(l), comment) << testing::PrintToString(text);
    }
    ASSERT_EQ(got, want) << testing::PrintToString(text);
  }
  // Guards against a test that passes by skipping: more than 300 of the 3000 texts must have
  // parsed without errors.
  EXPECT_GT(parsed, 300);
}

}  // namespace
}  // namespace quarvel::syntax
