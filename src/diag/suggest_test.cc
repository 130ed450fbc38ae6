#include "diag/suggest.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "diag/suggest_test.h"

namespace quarvel::diag {
namespace {

TEST(Closest, Cases) {
  struct Case {
    std::string_view a, b;
    int want;  // with limit 2
  } cases[] = {
      {"", "", 0},
      {"kitten", "sitting", 3},  // 3: past the limit
      {"t\xc3\xadtulo", "titulo", 1},  // one character, two bytes
      {"abc", "ABC", 3},
      {"\xff", "\xfe", 1},  // invalid bytes are characters of their own
      {"\xff", "\xc3\xbf", 1},  // … distinct from U+00FF
      {"ab", "", 2},
      {"abc", "", 3},
      {"procedur", "procedure", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Distance(c.a, c.b, 2), c.want) << c.a << " / " << c.b;
    EXPECT_EQ(Distance(c.b, c.a, 2), c.want) << c.b << " / " << c.a;
  }
  const std::vector<std::string> kinds = {"norm", "procedure", "recipe"};
  EXPECT_EQ(Closest("procedur", kinds), "procedure");
  EXPECT_EQ(Closest("widget", kinds), "");
  EXPECT_EQ(Closest("nor", kinds), "norm");
  // The first candidate at the smallest distance wins.
  const std::vector<std::string> tie = {"cat", "bat"};
  EXPECT_EQ(Closest("at", tie), "cat");
}

// Long names: the band keeps it linear, the answer is the full table's.
TEST(Closest, LongNames) {
  const std::string k(80000, 'k');
  std::string near = k;
  near[40000] = 'x';
  near.insert(100, "y");
  const std::vector<std::string> kinds = {std::string(80000, 'j'), k + "kkk", near};
  EXPECT_EQ(Closest(k, kinds), near);
  EXPECT_EQ(Distance(k, near, 2), 2);
  EXPECT_EQ(Distance(k, k + "kkk", 2), 3);
  EXPECT_EQ(Closest(std::string(79999, 'j') + "i", kinds), kinds[0]);
}

// Random texts over a small alphabet (with a two-byte character and an
// invalid byte), so that near misses are common: the banded distance and
// Closest agree with the full table for every limit.
TEST(Closest, MatchesFullTable) {
  std::mt19937 rng(19);
  const std::string_view alphabet[] = {"a", "b", "c", "\xc3\xad", "\xff"};
  auto text = [&] {
    std::string s;
    for (int n = static_cast<int>(rng() % 9); n > 0; --n) s += alphabet[rng() % 5];
    return s;
  };
  for (int round = 0; round < 3000; ++round) {
    const std::string a = text(), b = text();
    const int full = FullDistance(a, b);
    for (int limit = 0; limit <= kMaxDistanceLimit; ++limit)
      ASSERT_EQ(Distance(a, b, limit), std::min(full, limit + 1)) << a << " / " << b << " " << limit;
    std::vector<std::string> candidates(rng() % 6);
    for (std::string& c : candidates) c = text();
    ASSERT_EQ(Closest(a, candidates), FullClosest(a, candidates)) << a;
  }
}

}  // namespace
}  // namespace quarvel::diag
