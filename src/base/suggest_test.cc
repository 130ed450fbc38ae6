#include "base/suggest.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/utf8.h"

namespace quarvel::base {
namespace {

// The plain full-table Levenshtein distance over characters, to hold the
// banded one to.
int FullDistance(std::string_view a, std::string_view b) {
  auto chars = [](std::string_view s) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
      Rune r = DecodeRune(s, i);
      out.push_back(r.cp == Rune::kInvalid ? 0xDC00 + static_cast<unsigned char>(s[i]) : r.cp);
      i += r.size;
    }
    return out;
  };
  const std::vector<char32_t> x = chars(a), y = chars(b);
  std::vector<int> prev(y.size() + 1), cur(y.size() + 1);
  for (std::size_t j = 0; j <= y.size(); ++j) prev[j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= x.size(); ++i) {
    cur[0] = static_cast<int>(i);
    for (std::size_t j = 1; j <= y.size(); ++j)
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (x[i - 1] == y[j - 1] ? 0 : 1)});
    std::swap(prev, cur);
  }
  return prev[y.size()];
}

std::string FullClosest(std::string_view word, const std::vector<std::string>& candidates) {
  int best = 3;
  const std::string* found = nullptr;
  for (const std::string& c : candidates)
    if (int d = FullDistance(word, c); d < best) {
      best = d;
      found = &c;
    }
  return found ? *found : "";
}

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
}  // namespace quarvel::base
