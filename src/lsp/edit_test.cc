#include "lsp/edit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace quarvel::lsp {
namespace {

struct Change {
  Position start, end;
  std::string with;
};

// Each change applied to the whole text as it stands, one after the other.
std::string Naive(std::string text, const std::vector<Change>& changes, Encoding e) {
  for (const Change& c : changes) {
    const std::size_t from = OffsetIn(text, c.start, e, Bom::kCharacter);
    const std::size_t to = std::max(from, OffsetIn(text, c.end, e, Bom::kCharacter));
    text.replace(from, to - from, c.with);
  }
  return text;
}

std::string Buffered(std::string text, const std::vector<Change>& changes, Encoding e) {
  EditBuffer b(std::move(text), e);
  for (const Change& c : changes) b.Replace(c.start, c.end, c.with);
  return b.Take();
}

// Pieces that make line breaks of every kind, characters of every width,
// invalid and stray bytes, and a byte order mark join and split.
const char* const kPieces[] = {"a", "bc", " ", "\n", "\r", "\r\n", "ñ", "😀", "\xEF\xBB\xBF", "\xC3", "\xA9",
                               "\x82", "\xF0\x9F", "\x98\x80", "\xFF", "xyz\n", ""};

std::string Random(std::mt19937& rng, int pieces) {
  std::string s;
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kPieces) - 1);
  for (int i = 0; i < pieces; ++i) s += kPieces[pick(rng)];
  return s;
}

TEST(EditBuffer, EqualsChangesAppliedOneAfterTheOther) {
  std::mt19937 rng(7);
  for (Encoding e : {Encoding::kUtf16, Encoding::kUtf8, Encoding::kUtf32}) {
    for (int round = 0; round < 3000; ++round) {
      const std::string text = Random(rng, std::uniform_int_distribution<int>(0, 40)(rng));
      std::vector<Change> changes;
      const int n = std::uniform_int_distribution<int>(1, 12)(rng);
      std::uniform_int_distribution<std::int64_t> line(-1, 8), ch(-1, 10);
      // Some runs walk back through the text or forward as editors send them;
      // the rest go anywhere, past the ends of lines and of the text.
      const int order = round % 3;
      std::int64_t at = order == 1 ? 8 : 0;
      for (int i = 0; i < n; ++i) {
        Position a{line(rng), ch(rng)}, b{line(rng), ch(rng)};
        if (order == 1) a.Line = b.Line = at = std::max<std::int64_t>(0, at - std::uniform_int_distribution<int>(0, 2)(rng));
        if (order == 2) a.Line = b.Line = at = at + std::uniform_int_distribution<int>(0, 2)(rng);
        if (b.Line < a.Line || (b.Line == a.Line && b.Character < a.Character)) {
          if (round % 5 != 0) std::swap(a, b);  // mostly ordered; some ends before their starts
        }
        changes.push_back({a, b, Random(rng, std::uniform_int_distribution<int>(0, 3)(rng))});
      }
      ASSERT_EQ(Buffered(text, changes, e), Naive(text, changes, e)) << "round " << round << " encoding " << Name(e);
    }
  }
}

TEST(EditBuffer, ManyCursorsTyping) {
  // One character typed at the end of each of 1,000 lines, the last line
  // first, as an editor sends multi-cursor typing; then the same forward.
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "line ñ😀 " + std::to_string(i) + (i % 3 ? "\n" : "\r\n");
  std::vector<Change> back, forth;
  for (int i = 999; i >= 0; --i) back.push_back({{i, 99}, {i, 99}, "x"});
  for (int i = 0; i < 1000; ++i) forth.push_back({{i, 0}, {i, 1}, ""});
  for (Encoding e : {Encoding::kUtf16, Encoding::kUtf8}) {
    EXPECT_EQ(Buffered(text, back, e), Naive(text, back, e));
    EXPECT_EQ(Buffered(text, forth, e), Naive(text, forth, e));
  }
}

}  // namespace
}  // namespace quarvel::lsp
