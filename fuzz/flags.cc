// The flag parser over reorder's output, with the flag sets of the commands.
// The input is the argument list, arguments separated by NUL bytes; its first
// byte picks the command. reorder keeps every argument (only a value flag
// left without its value ends the list early), puts flags first and never
// lets anything after "--" be read as a flag; a parse that succeeds leaves
// exactly the positional arguments; a failure writes one known message and
// the usage listing.
#include <algorithm>
#include <sstream>

#include "cmd/flags.h"
#include "cmd/cmd.h"
#include "fuzz.h"

using namespace quarvel;

namespace {

struct Command {
  void (*define)(cmd::FlagSet&);
  const char* name;
  cmd::ValueFlags values;
};

const Command kCommands[] = {
    {[](cmd::FlagSet& f) {
       f.Bool("json", "print diagnostics as JSON");
       f.Bool("strict", "fail on warnings too");
     },
     "check", {}},
    {[](cmd::FlagSet& f) {
       f.String("to", "html", "output format (html)");
       f.String("o", "dist", "output folder");
       f.Bool("force", "build even when there are errors");
       f.Bool("source", "show each document's .qvl source, folded, at the end of its page");
     },
     "build", {"to", "o"}},
    {[](cmd::FlagSet& f) {
       f.String("calendar", "", "calendar id");
       f.String("in", "", "jurisdiction code");
       f.Bool("json", "print JSON");
     },
     "days", {"calendar", "in"}},
    {[](cmd::FlagSet& f) { f.String("zip", "", "write the kit as a zip file"); }, "init", {"zip"}},
};

bool IsFlagToken(const std::string& a) { return a.size() > 1 && a[0] == '-'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Command& c = kCommands[data[0] % std::size(kCommands)];
  const std::string_view rest = FuzzBytes(data + 1, size - 1);
  cmd::Args args;
  for (std::size_t at = 0;;) {
    const std::size_t nul = rest.find('\0', at);
    args.emplace_back(rest.substr(at, nul == std::string_view::npos ? std::string_view::npos : nul - at));
    if (nul == std::string_view::npos) break;
    at = nul + 1;
  }

  const cmd::Args ordered = cmd::reorder(args, c.values);
  // Which arguments are positional, walking as reorder does.
  cmd::Args positional;
  bool cut = false;  // a value flag was the last argument
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--") {
      positional.insert(positional.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    if (IsFlagToken(args[i])) {
      const std::string name = args[i].substr(std::min(args[i].find_first_not_of('-'), args[i].size()));
      if (name.find('=') == std::string::npos && c.values.contains(name)) {
        if (i + 1 == args.size()) cut = true;
        ++i;
      }
      continue;
    }
    positional.push_back(args[i]);
  }
  if (!cut) {
    cmd::Args a = args, b = ordered;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    FUZZ_CHECK(a == b);
    FUZZ_CHECK(ordered.size() >= positional.size());
    FUZZ_CHECK(std::equal(positional.begin(), positional.end(), ordered.end() - static_cast<std::ptrdiff_t>(positional.size())));
  } else {
    FUZZ_CHECK(!ordered.empty() && IsFlagToken(ordered.back()));
  }

  cmd::FlagSet flags(c.name);
  c.define(flags);
  std::ostringstream err;
  switch (flags.Parse(ordered, err)) {
    case cmd::FlagSet::Outcome::kOk:
      FUZZ_CHECK(!cut);
      FUZZ_CHECK(err.str().empty());
      FUZZ_CHECK(flags.Args() == positional);
      break;
    case cmd::FlagSet::Outcome::kHelp:
      FUZZ_CHECK(err.str().starts_with("Usage of " + std::string(c.name) + ":\n"));
      break;
    case cmd::FlagSet::Outcome::kError: {
      const std::string e = err.str();
      FUZZ_CHECK(e.starts_with("flag provided but not defined: -") || e.starts_with("flag needs an argument: -") ||
                 e.starts_with("invalid boolean value ") || e.starts_with("bad flag syntax: "));
      std::ostringstream usage;
      flags.WriteUsage(usage);
      FUZZ_CHECK(e.ends_with("\n" + usage.str()));
      break;
    }
  }
  return 0;
}
