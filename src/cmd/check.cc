/*
 * Compiles the inputs through load and reports the findings on out, as JSON or as text closed by a
 * line of counts. The form of the output has no bearing on the exit status, which is load's own
 * when there is no result to report.
 */
#include <fmt/format.h>

#include "cmd/cmd.h"

namespace quarvel::cmd {

int cmdCheck(const Args& args, std::ostream& out, std::ostream& err, Ending ending) {
  FlagSet flags("check");
  flags.Bool("json", "print diagnostics as JSON");
  flags.Bool("strict", "fail on warnings too");
  Loaded loaded = load(flags, args, {}, err, ending);
  if (!loaded.result) return loaded.status;
  const compile::Result& r = *loaded.result;
  // Decided once, before anything is written, so that "ok" in the JSON and the exit status below
  // agree.
  const bool failed = compile::Failed(r, flags.GetBool("strict"));
  diag::Counts counts = diag::Count(r.Diagnostics);
  if (flags.GetBool("json")) {
    // Written as it is made: a large project's diagnostics are never held
    // as a tree. Keys in byte order.
    base::JsonWriter w(base::kIndentedStyle, &out);
    w.BeginObject();
    w.Key("counts");
    diag::WriteJson(w, counts);
    w.Key("diagnostics");
    diag::WriteJson(w, r.Diagnostics);
    w.Key("files");
    w.Int(r.Files);
    w.Key("ok");
    w.Bool(!failed);
    w.EndObject();
    w.Finish();
  } else {
    diag::WriteText(out, r.Diagnostics);
    out << fmt::format("{} files · {} errors · {} warnings · {} notes\n", r.Files, counts.Errors,
                       counts.Warnings, counts.Infos);
  }
  return failed ? 1 : 0;
}

}  // namespace quarvel::cmd
