#include "cmd/flags.h"
#include "base/quote.h"
#include "cmd/cmd.h"

namespace quarvel::cmd {

// `version` prints the version alone, as it always has; this command adds
// what a bug report needs to name the exact build.
int cmdBuildInfo(const Args& args, std::ostream& out, std::ostream& err) {
  FlagSet flags("build-info");
  switch (flags.Parse(args, err)) {
    case FlagSet::Outcome::kHelp: return 0;
    case FlagSet::Outcome::kError: return 2;
    case FlagSet::Outcome::kOk: break;
  }
  if (!flags.Args().empty()) {
    err << "quarvel build-info: unexpected argument " << base::Quote(flags.Args()[0]) << "\n";
    flags.WriteUsage(err);
    return 2;
  }
  out << "quarvel " << kVersion << "\ncommit " << BuildCommit() << '\n';
  return 0;
}

}  // namespace quarvel::cmd
