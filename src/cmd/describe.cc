#include "cmd/cmd.h"
#include "compile/describe.h"

namespace quarvel::cmd {

int cmdDescribe(const Args& args, std::ostream& out, std::ostream& err) {
  base::FlagSet flags("describe");
  flags.Bool("json", "print the summary as JSON");
  Loaded loaded = load(flags, args, {}, err);
  if (!loaded.result) return loaded.status;
  if (flags.GetBool("json")) {
    // Written a document at a time from the compile: neither the summary nor
    // its JSON is ever whole.
    compile::WriteDescribeJson(*loaded.result, out);
    return 0;
  }
  // The summary holds copies of all it shows: the compile is freed before
  // the text is made.
  compile::Summary s = compile::Describe(*loaded.result);
  loaded.result.reset();
  s.WriteText(out);
  return 0;  // describing reports; it never fails on diagnostics
}

}  // namespace quarvel::cmd
