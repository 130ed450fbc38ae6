#include "base/flags.h"
#include "base/quote.h"
#include "cmd/cmd.h"

namespace quarvel::cmd {

// `version` prints the version alone, as it always has; this command adds
// what a bug report needs to name the exact build.
int cmdBuildInfo(const Args& args, std::ostream& out, std::ostream& err) {
  base::FlagSet flags("build-info");
  switch (flags.Parse(args, err)) {
    case base::FlagSet::Outcome::kHelp: return 0;
    case base::FlagSet::Outcome::kError: return 2;
    case base::FlagSet::Outcome::kOk: break;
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
