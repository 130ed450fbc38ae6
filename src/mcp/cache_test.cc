#include "mcp/cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarvel::mcp {
namespace {

using compile::Source;

std::vector<Source> project(const std::string& module_title) {
  return {{"doc.qvl", "w \"one\"\n"},
          {"mod.qvl", "module \"w\"\n  title \"" + module_title + "\"\n  kind w\n    field title text\n"},
          {"c.qvl", "closures \"mx.federal\"\n"}};
}

// Module files are loaded ahead on the second call in a row that sends
// them, then reused while calls send them unchanged; other files may change
// meanwhile.
TEST(ModuleCache, LoadsOnTheSecondCallAndReuses) {
  moduleCache c;
  EXPECT_EQ(c.For({{"doc.qvl", "w \"one\"\n"}}), nullptr);  // no module file
  EXPECT_EQ(c.For(project("A")), nullptr);
  const auto a = c.For(project("A"));
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->Files.size(), 1u);
  EXPECT_EQ(a->Files[0].Name, "mod.qvl");
  std::vector<Source> edited = project("A");
  edited[0] = Source{std::string(edited[0].Name), std::string(edited[0].Content) + "  title \"x\"\n"};
  edited.push_back({"more.qvl", "w \"two\"\n"});
  EXPECT_EQ(c.For(edited), a);
  EXPECT_EQ(c.For(project("B")), nullptr);  // changed: compiled afresh once
  const auto b = c.For(project("B"));
  ASSERT_NE(b, nullptr);
  EXPECT_NE(b, a);
  EXPECT_EQ(c.For(project("A")), a);  // still kept
  EXPECT_EQ(c.size(), 2u);
  c.Forget(a.get());
  EXPECT_EQ(c.size(), 1u);
  EXPECT_EQ(c.For(project("B")), b);
}

TEST(ModuleCache, Bounded) {
  moduleCache c;
  for (int i = 0; i < 10; ++i) {
    c.For(project(std::to_string(i)));
    EXPECT_NE(c.For(project(std::to_string(i))), nullptr);
    EXPECT_LE(c.size(), moduleCache::kEntries);
  }
  EXPECT_EQ(c.For(project("0")), nullptr);  // the least recently used went first
  EXPECT_NE(c.For(project("9")), nullptr);
  const std::vector<Source> large = project(std::string(moduleCache::kBytes, 'x'));
  EXPECT_EQ(c.For(large), nullptr);
  EXPECT_EQ(c.For(large), nullptr);
}

}  // namespace
}  // namespace quarvel::mcp
