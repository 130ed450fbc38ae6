#include <gtest/gtest.h>

#include <sstream>

#include "compile/describe.h"

namespace quarvel::compile {
namespace {

TEST(Describe, StreamedOutputIsTheSummarysOutput) {
  const char* kTexts[] = {
      "",
      "norm \"n\"\n  title \"N \\\"quoted\\\"\"\n  jurisdiction MX\n  published 2020-01-15\n  article 5\n",
      "norm \"n\"\n  title \"N\"\n  jurisdiction MX\n  published unresolved\n"
      "procedure \"p\"\n  title \"P\"\n  jurisdiction MX-CMX\n  authority \"A\"\n  in_force 2026-01-01\n"
      "  grounded_in norm \"n\" article 7\n  requires\n    document \"d\" \"D\" grounded_in norm \"x\"\n",
  };
  for (const char* source : kTexts) {
    SCOPED_TRACE(source);
    std::vector<Source> sources;
    if (*source) sources.push_back({"a.qvl", source});
    Result r = Compile(std::move(sources));
    std::ostringstream json, wholeJson, text, wholeText;
    WriteDescribeJson(r, json);
    base::WriteJson(wholeJson, Describe(r).ToJson());
    EXPECT_EQ(json.str(), wholeJson.str());
    WriteDescribeText(r, text);
    Describe(r).WriteText(wholeText);
    EXPECT_EQ(text.str(), wholeText.str());
  }
}

}  // namespace
}  // namespace quarvel::compile
