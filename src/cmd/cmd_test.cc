#include <gtest/gtest.h>
#include <sstream>

#include "cmd/cmd.h"

namespace quarvel::cmd {
namespace {

TEST(Reorder, Cases) {
  const ValueFlags build = {"to", "o"};
  struct Case {
    Args in;
    ValueFlags value_flags;
    Args want;
  } cases[] = {
      {{"a.qvl", "--json", "b"}, {}, {"--json", "a.qvl", "b"}},
      {{"x", "-o", "out"}, build, {"-o", "out", "x"}},
      {{"x", "-o=out", "y"}, build, {"-o=out", "x", "y"}},
      {{"x", "--o", "-weird", "y"}, build, {"--o", "-weird", "x", "y"}},
      {{"x", "-o", "--", "y"}, build, {"-o", "--", "x", "y"}},
      {{"a.qvl", "--", "-b.qvl", "--json"}, {}, {"--", "a.qvl", "-b.qvl", "--json"}},
      {{"-", "", "a"}, {}, {"-", "", "a"}},
      // A value flag written last has no value: it stays last, alone, so
      // that the parser reports the missing argument.
      {{"tramites", "normas", "-o"}, build, {"-o"}},
      {{"tramites", "--json", "-o"}, build, {"--json", "-o"}},
  };
  for (const Case& c : cases) {
    std::string in;
    for (const auto& a : c.in) in += a + " ";
    EXPECT_EQ(reorder(c.in, c.value_flags), c.want) << in;
  }
}

}  // namespace
}  // namespace quarvel::cmd

namespace quarvel::cmd {
namespace {

// Output that cannot be written is an I/O error, whatever the command's own
// status would have been.
TEST(Run, FailedStandardOutputIsAnIOError) {
  for (const Args& args : {Args{"version"}, Args{"help"}, Args{"profiles"}}) {
    std::istringstream in;
    std::ostream out(nullptr);  // every write fails
    std::ostringstream err;
    EXPECT_EQ(cmd::Run(args, in, out, err), 2) << args[0];
    EXPECT_EQ(err.str(), "quarvel " + args[0] + ": writing standard output failed\n");
  }
  std::istringstream in;
  std::ostringstream out, err;
  EXPECT_EQ(cmd::Run({"version"}, in, out, err), 0);
  EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace quarvel::cmd
