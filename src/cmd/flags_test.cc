/*
 * Checks flag parsing through a helper that declares one boolean and two text flags, parses the
 * given arguments and keeps the outcome, the error text and the flag set together. One test covers
 * the accepted spellings and the places where flag parsing stops. The other covers errors and
 * help, comparing the whole error text with one shared listing.
 */
#include "cmd/flags.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quarvel::cmd {
namespace {

struct FlagRun {
  FlagSet::Outcome outcome;
  std::string err;
  FlagSet flags{"build"};
};

std::unique_ptr<FlagRun> ParseFlags(std::vector<std::string> args) {
  auto r = std::make_unique<FlagRun>();
  r->flags.Bool("force", "replace");
  r->flags.String("o", "", "output folder");
  r->flags.String("to", "html", "format");
  std::ostringstream err;
  r->outcome = r->flags.Parse(args, err);
  r->err = err.str();
  return r;
}

// Entries come in name order, and only "to" shows a default because an empty one is left out.
constexpr std::string_view kListing =
    "Usage of build:\n  -force\n    \treplace\n  -o string\n    \toutput folder\n"
    "  -to string\n    \tformat (default \"html\")\n";

TEST(Flags, Forms) {
  // The last setting of "force" wins, and "a" stops the parsing, so "-b" stays positional although
  // it looks like a flag.
  auto r = ParseFlags({"--o", "x", "-to=pdf", "-force", "-force=false", "a", "-b"});
  ASSERT_EQ(r->outcome, FlagSet::Outcome::kOk);
  EXPECT_EQ(r->flags.GetString("o"), "x");
  EXPECT_EQ(r->flags.GetString("to"), "pdf");
  EXPECT_FALSE(r->flags.GetBool("force"));
  EXPECT_EQ(r->flags.Args(), (std::vector<std::string>{"a", "-b"}));

  r = ParseFlags({"-o", "--", "--", "-x"});  // a value is taken whatever it looks like
  ASSERT_EQ(r->outcome, FlagSet::Outcome::kOk);
  EXPECT_EQ(r->flags.GetString("o"), "--");
  EXPECT_EQ(r->flags.Args(), (std::vector<std::string>{"-x"}));

  // The lone "-" already ends the flags, so "-force" is not parsed and "to" keeps its default.
  r = ParseFlags({"-", "-force"});
  EXPECT_EQ(r->flags.Args(), (std::vector<std::string>{"-", "-force"}));
  EXPECT_EQ(r->flags.GetString("to"), "html");
}

TEST(Flags, Errors) {
  // The expected first line is empty for help, which writes the listing alone. In the last case
  // parsing returns at "--help", so the undefined "-nope" after it goes unreported.
  struct Case {
    std::vector<std::string> args;
    FlagSet::Outcome outcome;
    std::string first_line;
  } cases[] = {
      {{"-nope"}, FlagSet::Outcome::kError, "flag provided but not defined: -nope\n"},
      {{"--Force"}, FlagSet::Outcome::kError, "flag provided but not defined: -Force\n"},
      {{"-o"}, FlagSet::Outcome::kError, "flag needs an argument: -o\n"},
      {{"-force=yes"}, FlagSet::Outcome::kError, "invalid boolean value \"yes\" for -force: parse error\n"},
      {{"---x"}, FlagSet::Outcome::kError, "bad flag syntax: ---x\n"},
      {{"-=x"}, FlagSet::Outcome::kError, "bad flag syntax: -=x\n"},
      {{"-h"}, FlagSet::Outcome::kHelp, ""},
      {{"--help", "-nope"}, FlagSet::Outcome::kHelp, ""},
  };
  for (const Case& c : cases) {
    auto r = ParseFlags(c.args);
    EXPECT_EQ(r->outcome, c.outcome) << c.args[0];
    EXPECT_EQ(r->err, c.first_line + std::string(kListing)) << c.args[0];
  }
}

}  // namespace
}  // namespace quarvel::cmd
