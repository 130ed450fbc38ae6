#include "cmd/cmd.h"
#include "compile/describe.h"

namespace quarvel::cmd {

int cmdDescribe(const Args& args, std::ostream& out, std::ostream& err) {
  base::FlagSet flags("describe");
  flags.Bool("json", "print the summary as JSON");
  Loaded loaded = load(flags, args, {}, err);
  if (!loaded.result) return loaded.status;
  compile::Summary s = compile::Describe(*loaded.result);
  if (flags.GetBool("json")) {
    // Written as it is made, so that no tree or text of the whole output is
    // ever held: the peak is the compile and the summary, as it is while
    // describing. The summary is freed before the compile: its blocks lie
    // among the compile's, and freeing the compile around them first costs
    // the allocator several times as long on a large project.
    base::JsonWriter w(base::kIndentedStyle, &out);
    s.WriteJson(w);
    w.Finish();
    s = {};
    loaded.result.reset();
  } else {
    // The summary holds copies of all it shows: the compile is freed before
    // the text is made, so that a large project never holds both at once.
    loaded.result.reset();
    s.WriteText(out);
  }
  return 0;  // describing reports; it never fails on diagnostics
}

}  // namespace quarvel::cmd
