#include "lsp/diagnostics.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace quarvel::lsp {
namespace {

// What one Update sent: each file's list as compact JSON.
std::map<std::string, std::string> Sent(Publications& p, std::vector<compile::Source> sources) {
  std::map<std::string, std::string> out;
  const compile::Result r = compile::Compile(std::move(sources));
  p.Update(r, Encoding::kUtf16, [&](std::string_view name, std::string_view list) {
    EXPECT_TRUE(base::Json::accept(list));
    out[std::string(name)] = list;
  });
  return out;
}

TEST(Publications, OnlyWhatChanged) {
  auto good = [](std::string id) {
    return "recipe \"" + id + "\"\n  title \"A\"\n  servings 2\n  time 1 hours\n  ingredients\n" +
           "    ingredient \"h\" \"Harina\" 1 g\n  steps\n    1 \"Hornear\"\n";
  };
  auto bad = [&](std::string id) { return good(id) + "  titel \"x\"\n"; };
  Publications p;
  // The first compile: every file with findings, none for the clean one.
  auto first = Sent(p, {{"a.qvl", bad("a"), ""}, {"b.qvl", good("b"), ""}});
  ASSERT_EQ(first.size(), 1u);
  EXPECT_NE(first["a.qvl"].find("\"code\":\"E_UNKNOWN_KEY\""), std::string::npos);
  EXPECT_NE(first["a.qvl"].find("\"range\":{\"start\":{\"line\":8,\"character\":2},\"end\":{\"line\":8,\"character\":7}}"),
            std::string::npos);
  // Nothing changed: nothing sent.
  EXPECT_TRUE(Sent(p, {{"a.qvl", bad("a"), ""}, {"b.qvl", good("b"), ""}}).empty());
  // b gains a finding, a moves its finding a line down.
  auto second = Sent(p, {{"a.qvl", "\n" + bad("a"), ""}, {"b.qvl", bad("b"), ""}});
  EXPECT_EQ(second.size(), 2u);
  EXPECT_NE(second["a.qvl"].find("\"line\":9"), std::string::npos);
  // Fixed, and gone: empty lists.
  auto third = Sent(p, {{"b.qvl", good("b"), ""}});
  EXPECT_EQ(third, (std::map<std::string, std::string>{{"a.qvl", "[]"}, {"b.qvl", "[]"}}));
  EXPECT_TRUE(Sent(p, {{"b.qvl", good("b"), ""}}).empty());
}

// A repeated id's finding points at the first document with it, from the
// place the check gave, whatever the file's name holds.
TEST(Publications, RepeatedIDRelatesTheFirstUse) {
  const std::string doc = "recipe \"a\"\n  title \"A\"\n";
  Publications p;
  auto sent = Sent(p, {{"x:7:9.qvl", "\n" + doc, ""}, {"y.qvl", doc, ""}});
  ASSERT_TRUE(sent.contains("y.qvl"));
  EXPECT_NE(sent["y.qvl"].find("\"relatedInformation\":[{\"location\":{\"uri\":\"x:7:9.qvl\",\"range\":{\"start\":{"
                               "\"line\":1,\"character\":0}"),
            std::string::npos)
      << sent["y.qvl"];
  EXPECT_EQ(sent["x:7:9.qvl"].find("relatedInformation"), std::string::npos);
}

}  // namespace
}  // namespace quarvel::lsp
