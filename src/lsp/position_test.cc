#include "lsp/position.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lsp/diagnostics.h"
#include "lsp/uri.h"

namespace quarvel::lsp {
namespace {

// "a", "ñ" (2 bytes), "😀" (4 bytes, a surrogate pair), an invalid byte, "b".
const std::string kLine = "a\xC3\xB1\xF0\x9F\x98\x80\xFF" "b";

TEST(Position, UnitsPerEncoding) {
  struct Case {
    Encoding e;
    std::int64_t units[6];  // after 0 … 5 characters
  } cases[] = {
      {Encoding::kUtf16, {0, 1, 2, 4, 5, 6}},
      {Encoding::kUtf8, {0, 1, 3, 7, 10, 11}},  // the invalid byte is a U+FFFD of 3 bytes to the client
      {Encoding::kUtf32, {0, 1, 2, 3, 4, 5}},
  };
  const std::size_t bytes[6] = {0, 1, 3, 7, 8, 9};
  for (const Case& c : cases) {
    for (int chars = 0; chars < 6; ++chars) {
      EXPECT_EQ(Units(kLine, chars, c.e), c.units[chars]) << Name(c.e) << " " << chars;
      EXPECT_EQ(ByteOf(kLine, c.units[chars], c.e), bytes[chars]) << Name(c.e) << " " << chars;
    }
    EXPECT_EQ(Units(kLine, 99, c.e), c.units[5]);       // clamped to the line
    EXPECT_EQ(ByteOf(kLine, 99, c.e), kLine.size());    // clamped to the line
    EXPECT_EQ(ByteOf(kLine, -3, c.e), 0u);
  }
  // Inside a surrogate pair or a multi-byte sequence: the character's start.
  EXPECT_EQ(ByteOf(kLine, 3, Encoding::kUtf16), 3u);
  EXPECT_EQ(ByteOf(kLine, 2, Encoding::kUtf8), 1u);
}

TEST(Position, LinesAndClamping) {
  const std::string text = "\xEF\xBB\xBFone\r\ntwo\n\nfour";
  const Lines lines(text);
  ASSERT_EQ(lines.Count(), 4u);
  EXPECT_EQ(lines.Line(0), "one");  // neither the byte order mark nor the CR
  EXPECT_EQ(lines.Line(1), "two");
  EXPECT_EQ(lines.Line(2), "");
  EXPECT_EQ(lines.Line(3), "four");
  EXPECT_EQ(lines.Line(9), "");
  struct Case {
    Position p;
    std::size_t offset;
  } cases[] = {
      {{0, 0}, 3},      {{0, 2}, 5},      {{0, 99}, 6},  // past the line's end: before its CR
      {{1, 3}, 11},     {{3, 4}, text.size()},            {{40, 0}, text.size()},
      {{-1, 5}, 3},     {{2, -7}, 12},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lines.Offset(c.p, Encoding::kUtf16), c.offset) << c.p.Line << ":" << c.p.Character;
    EXPECT_EQ(OffsetIn(text, c.p, Encoding::kUtf16), c.offset) << c.p.Line << ":" << c.p.Character;
    const Position back = lines.At(c.offset, Encoding::kUtf16);
    EXPECT_EQ(lines.Offset(back, Encoding::kUtf16), c.offset);
  }
  EXPECT_EQ(lines.At(99999, Encoding::kUtf16), (Position{3, 4}));
  EXPECT_EQ(lines.At(5, Encoding::kUtf16), (Position{0, 2}));
  EXPECT_EQ(lines.At(7, Encoding::kUtf16), (Position{0, 3}));  // the LF: the line's end
}

TEST(Position, LoneCarriageReturnsAndEditorByteOrderMarks) {
  // A lone CR ends a line for the protocol, not for the parser.
  const std::string text = "a\rbb\r\ncc\rd \"x\"\n";
  const Lines lines(text);
  ASSERT_EQ(lines.Count(), 5u);
  EXPECT_EQ(lines.Line(1), "bb");
  EXPECT_EQ(lines.Line(3), "d \"x\"");
  EXPECT_EQ(lines.Offset({3, 2}, Encoding::kUtf16), 11u);
  EXPECT_EQ(OffsetIn(text, {3, 2}, Encoding::kUtf16), 11u);
  EXPECT_EQ(lines.At(11, Encoding::kUtf16), (Position{3, 2}));
  // The parser's line 2 is "cc\rd \"x\"": its column 6 is the quoted text.
  const Range r = TokenRange(lines, 2, 6, Encoding::kUtf16);
  EXPECT_EQ(r.Start, (Position{3, 2}));
  EXPECT_EQ(r.End, (Position{3, 5}));
  // A byte order mark the editor sent is character 0 of line 0.
  const std::string bom = "\xEF\xBB\xBF" "zz";
  const Lines editor(bom, Bom::kCharacter);
  EXPECT_EQ(editor.At(4, Encoding::kUtf16), (Position{0, 2}));
  EXPECT_EQ(editor.Offset({0, 1}, Encoding::kUtf16), 3u);
  EXPECT_EQ(OffsetIn(bom, {0, 1}, Encoding::kUtf16, Bom::kCharacter), 3u);
  EXPECT_EQ(TokenRange(editor, 1, 1, Encoding::kUtf16).Start, (Position{0, 1}));
  EXPECT_EQ(Lines(bom).At(4, Encoding::kUtf16), (Position{0, 1}));  // from disk: skipped
}

TEST(Position, TokenRanges) {
  const std::string text = "recipe \"x\"\n  title \"a\\\"😀\" extra\n  servings \"open\n\tbad\n";
  const Lines lines(text);
  struct Case {
    int line, col;
    Range want;
  } cases[] = {
      {1, 1, {{0, 0}, {0, 6}}},       // a word
      {1, 8, {{0, 7}, {0, 10}}},      // a quoted text with its quotes
      {2, 9, {{1, 8}, {1, 15}}},      // with an escape and a pair in UTF-16
      {2, 16, {{1, 16}, {1, 21}}},    // after the pair
      {3, 12, {{2, 11}, {2, 16}}},    // an unterminated text: to the line's end
      {4, 1, {{3, 0}, {3, 4}}},       // no token at a tab: the line's end
      {2, 99, {{1, 21}, {1, 21}}},    // past the line
      {99, 1, {{4, 0}, {4, 0}}},      // past the text
  };
  for (const Case& c : cases) {
    const Range r = TokenRange(lines, c.line, c.col, Encoding::kUtf16);
    EXPECT_EQ(r.Start, c.want.Start) << c.line << ":" << c.col;
    EXPECT_EQ(r.End, c.want.End) << c.line << ":" << c.col;
  }
}

TEST(Uri, PathsAndBack) {
  struct Case {
    std::string uri;
    std::optional<std::string> path;
  } cases[] = {
      {"file:///tmp/a.qvl", "/tmp/a.qvl"},
      {"FILE://localhost/tmp/./b/../a%20b.qvl", "/tmp/a b.qvl"},
      {"file:///t%C3%A9/x%2", "/té/x%2"},
      {"file:///x?q#f", "/x"},
      {"file://host/x.qvl", std::nullopt},
      {"untitled:Untitled-1", std::nullopt},
      {"file:///a%00b", std::nullopt},
      {"file:", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(PathOf(c.uri), c.path) << c.uri;
  EXPECT_EQ(FileURI("/tmp/a b/té#.qvl"), "file:///tmp/a%20b/t%C3%A9%23.qvl");
  EXPECT_EQ(PathOf(FileURI("/tmp/a b/té#.qvl")), "/tmp/a b/té#.qvl");
}

// The server's positions read the syntax layer's line table; they are those
// of the line splitting it had of its own (LF, CR LF and a lone CR; a mark
// skipped or a character), kept here as the reference, for every offset and
// every position of random texts.
TEST(Position, AsTheServersOwnLinesWere) {
  struct refLines {
    std::vector<std::size_t> starts, ends;
    refLines(std::string_view text, Bom bom) {
      std::size_t at = bom == Bom::kSkipped && text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
      for (;;) {
        starts.push_back(at);
        const std::size_t brk = text.find_first_of("\r\n", at);
        if (brk == std::string_view::npos) {
          ends.push_back(text.size());
          break;
        }
        ends.push_back(brk);
        at = text[brk] == '\r' && brk + 1 < text.size() && text[brk + 1] == '\n' ? brk + 2 : brk + 1;
      }
    }
  };
  static constexpr std::string_view kPieces[] = {"a", "\r", "\n", "\r\n", "\xEF\xBB\xBF", "\xC3\xB1", "\xF0\x9F\x98\x80", "\xFF"};
  std::mt19937 rng(26);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    for (int n = static_cast<int>(rng() % 10); n > 0; --n) text += kPieces[rng() % std::size(kPieces)];
    for (Bom bom : {Bom::kSkipped, Bom::kCharacter}) {
      const refLines ref(text, bom);
      const Lines lines(text, bom);
      ASSERT_EQ(lines.Count(), ref.starts.size());
      for (std::size_t i = 0; i < ref.starts.size(); ++i) {
        ASSERT_EQ(lines.Start(i), ref.starts[i]);
        ASSERT_EQ(lines.Line(i), std::string_view(text).substr(ref.starts[i], ref.ends[i] - ref.starts[i]));
        for (Encoding e : {Encoding::kUtf16, Encoding::kUtf8, Encoding::kUtf32})
          for (std::int64_t c = 0; c < 6; ++c) {
            const Position p{static_cast<std::int64_t>(i), c};
            const std::size_t want = ref.starts[i] + ByteOf(lines.Line(i), c, e);
            ASSERT_EQ(lines.Offset(p, e), want);
            ASSERT_EQ(OffsetIn(text, p, e, bom), want);
          }
      }
      for (std::size_t o = 0; o <= text.size(); ++o) {
        std::size_t i = 0;
        while (i + 1 < ref.starts.size() && ref.starts[i + 1] <= o) ++i;
        const std::size_t within = o < ref.starts[i] ? 0 : std::min(o, ref.ends[i]) - ref.starts[i];
        const std::string_view line = std::string_view(text).substr(ref.starts[i], ref.ends[i] - ref.starts[i]);
        ASSERT_EQ(lines.At(o, Encoding::kUtf16),
                  (Position{static_cast<std::int64_t>(i), UnitsOf(line.substr(0, within), Encoding::kUtf16)}));
      }
    }
  }
}

}  // namespace
}  // namespace quarvel::lsp
