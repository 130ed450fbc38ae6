#include <gtest/gtest.h>

#include <string>

#include "doc/doc.h"

namespace quarvel::doc {
namespace {

TEST(ValMap, FindsByNameInASortedRun) {
  const std::string colour = "colour", size = "size";  // as declarations hold them
  ValMap::value_type vals[2];
  vals[0].first = ValMap::Name(colour);
  vals[0].second.SetText("2");
  vals[1].first = ValMap::Name(size);
  vals[1].second.SetText("1");
  ValMap m(Span<const ValMap::value_type>(vals, 2));
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m.begin()->first, "colour");
  EXPECT_EQ(m.find("size")->second.Text(), "1");
  EXPECT_TRUE(m.contains("colour"));
  EXPECT_EQ(m.count("note"), 0u);
  EXPECT_EQ(m.find("note"), m.end());
  EXPECT_TRUE(ValMap().empty());
}

TEST(Arena, KeepsRunsInPlaceAcrossBlocksAndMoves) {
  Arena a;
  std::vector<std::pair<std::string_view, std::string>> kept;
  for (int i = 0; i < 5000; ++i) {
    std::string s = std::string(static_cast<std::size_t>(i % 300), 'x') + std::to_string(i);
    kept.emplace_back(a.Copy(s), s);
  }
  int* big = a.Make<int>(100000);  // larger than a block
  big[99999] = 7;
  Arena b = std::move(a);
  Arena c;
  c.Copy("first");
  c.Append(std::move(b));
  for (const auto& [view, text] : kept) ASSERT_EQ(view, text);
  EXPECT_EQ(big[99999], 7);
  EXPECT_EQ(c.Make<int>(0), nullptr);
  EXPECT_EQ(*c.Make<long>(1), 0);
}

}  // namespace
}  // namespace quarvel::doc
