/*
 * Checks looking up values by argument name, what a value keeps when its fields are set one after
 * another, and whether arena memory stays put. The value tests read the other fields back too, so
 * a setter that disturbs its neighbours shows up. The arena is declared before the values and so
 * outlives them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "doc/doc.h"

namespace quarvel::doc {
namespace {

TEST(ValMap, FindsByNameInASortedRun) {
  schema::Arg size, colour;
  size.Name = "size";
  colour.Name = "colour";
  const std::vector<const schema::Arg*> decls{&size, &colour};  // declaration order
  Val vals[2];
  // The values run in name order, colour before size, while each index points into decls, where
  // size is 0 and colour is 1.
  vals[0].SetDecl(1);
  vals[0].SetText("2");
  vals[1].SetDecl(0);
  vals[1].SetText("1");
  ValMap m(Span<const Val>(vals, 2), decls);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m.Name(*m.begin()), "colour");
  EXPECT_EQ(m.find("size")->Text(), "1");
  EXPECT_TRUE(m.contains("colour"));
  EXPECT_EQ(m.count("note"), 0u);
  EXPECT_EQ(m.find("note"), m.end());
  EXPECT_TRUE(ValMap().empty());
}

TEST(Val, KeepsItsDeclarationBesideEverythingElse) {
  Arena arena;
  Ref ref;
  // 65535 fits in 16 bits and 65536 does not: cut to 16 bits it would come back as 0.
  for (std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{65535}, std::size_t{65536}, Val::kMaxDecl}) {
    Val v;
    v.Unresolved = true;
    v.SetText("2020-01-01");
    v.SetTime(std::chrono::sys_days(std::chrono::days(-3)), arena);
    v.SetDecl(i);
    EXPECT_EQ(v.Decl(), i);
    EXPECT_TRUE(v.Unresolved);
    ASSERT_TRUE(v.Time());
    EXPECT_EQ(v.Time()->time_since_epoch().count(), -3);
    EXPECT_EQ(v.Text(), "2020-01-01");
    EXPECT_EQ(v.Unit(), "");
    EXPECT_EQ(v.Ref(), nullptr);
    v.SetRef(&ref);
    EXPECT_EQ(v.Ref(), &ref);
    EXPECT_EQ(v.Text(), "");
    EXPECT_FALSE(v.Time());
    EXPECT_EQ(v.Decl(), i);
  }
}

TEST(Val, KeepsAUnitOrADayBesideItsTextWhateverTheirSizes) {
  Arena arena;
  // 70000 characters exceed 65535, so a length kept in 16 bits would fail here.
  const std::string longText(70000, '7');
  for (std::string_view text : {std::string_view(), std::string_view("3"), std::string_view(longText)}) {
    for (std::string_view unit : {std::string_view("days"), std::string_view(longText)}) {
      Val v;
      v.SetText(text);
      v.SetUnit(unit, arena);
      EXPECT_EQ(v.Text(), text);
      EXPECT_EQ(v.Unit(), unit);
      EXPECT_EQ(v.Unit().data(), unit.data());  // the unit is viewed, not copied
      EXPECT_FALSE(v.Time());
      EXPECT_EQ(v.Ref(), nullptr);
    }
    // Day 0 is the epoch itself and must still count as a day that is set.
    for (int day : {0, -719468, 2932896}) {
      Val v;
      v.SetText(text);
      v.SetTime(std::chrono::sys_days(std::chrono::days(day)), arena);
      EXPECT_EQ(v.Text(), text);
      ASSERT_TRUE(v.Time());
      EXPECT_EQ(v.Time()->time_since_epoch().count(), day);
      EXPECT_EQ(v.Unit(), "");
      v.SetText("again");  // a new text drops the day
      EXPECT_FALSE(v.Time());
      EXPECT_EQ(v.Text(), "again");
    }
  }
}

TEST(Arena, KeepsRunsInPlaceAcrossBlocksAndMoves) {
  Arena a;
  std::vector<std::pair<std::string_view, std::string>> kept;
  for (int i = 0; i < 5000; ++i) {
    // Lengths run from 1 to 303 bytes, about 756 kB in all, and the number at the end makes each
    // run distinct.
    std::string s = std::string(static_cast<std::size_t>(i % 300), 'x') + std::to_string(i);
    kept.emplace_back(a.Copy(s), s);
  }
  int* big = a.Make<int>(100000);  // larger than a block
  big[99999] = 7;
  Arena b = std::move(a);
  Arena c;
  c.Copy("first");
  // c already holds a run, and the views in kept must stay valid when the blocks join it.
  c.Append(std::move(b));
  for (const auto& [view, text] : kept) ASSERT_EQ(view, text);
  EXPECT_EQ(big[99999], 7);
  EXPECT_EQ(c.Make<int>(0), nullptr);
  EXPECT_EQ(*c.Make<long>(1), 0);
}

}  // namespace
}  // namespace quarvel::doc
