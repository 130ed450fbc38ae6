#include "cmd/cmd.h"
#include "compile/describe.h"

namespace quarvel::cmd {

int cmdDescribe(const Args& args, std::ostream& out, std::ostream& err) {
  base::FlagSet flags("describe");
  flags.Bool("json", "print the summary as JSON");
  Loaded loaded = load(flags, args, {}, err);
  if (!loaded.result) return loaded.status;
  compile::Summary s = compile::Describe(*loaded.result);
  // The summary holds copies of all it shows: the compile is freed before
  // the output is made, and the JSON is written as it is made, so that a
  // large project never holds its compile and its output at once.
  loaded.result.reset();
  if (flags.GetBool("json")) {
    base::JsonWriter w(base::kIndentedStyle, &out);
    s.WriteJson(w);
    w.Finish();
  } else {
    s.WriteText(out);
  }
  return 0;  // describing reports; it never fails on diagnostics
}

}  // namespace quarvel::cmd
