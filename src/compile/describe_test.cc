#include <gtest/gtest.h>

#include <sstream>

#include "compile/describe.h"

namespace quarvel::compile {
namespace {

TEST(Describe, StreamedJsonIsTheSummarysJson) {
  const char* kTexts[] = {
      "",
      "norm \"n\"\n  title \"N \\\"quoted\\\"\"\n  jurisdiction MX\n  published 2020-01-15\n  article 5\n",
      "norm \"n\"\n  title \"N\"\n  jurisdiction MX\n  published unresolved\n"
      "procedure \"p\"\n  title \"P\"\n  jurisdiction MX-CMX\n  authority \"A\"\n  in_force 2026-01-01\n"
      "  grounded_in norm \"n\" article 7\n  requires\n    document \"d\" \"D\" grounded_in norm \"x\"\n",
  };
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    std::vector<Source> sources;
    if (*text) sources.push_back({"a.qvl", text});
    Result r = Compile(std::move(sources));
    std::ostringstream streamed, whole;
    WriteDescribeJson(r, streamed);
    base::WriteJson(whole, Describe(r).ToJson());
    EXPECT_EQ(streamed.str(), whole.str());
  }
}

}  // namespace
}  // namespace quarvel::compile
