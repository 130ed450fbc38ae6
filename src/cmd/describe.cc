#include "cmd/cmd.h"
#include "compile/describe.h"

namespace quarvel::cmd {

int cmdDescribe(const Args& args, std::ostream& out, std::ostream& err, Ending ending) {
  FlagSet flags("describe");
  flags.Bool("json", "print the summary as JSON");
  Loaded loaded = load(flags, args, {}, err, ending);
  if (!loaded.result) return loaded.status;
  // Written a document at a time from the compile: the summary is never
  // whole, nor is its JSON.
  if (flags.GetBool("json")) {
    compile::WriteDescribeJson(*loaded.result, out);
  } else {
    compile::WriteDescribeText(*loaded.result, out);
  }
  return 0;  // describing reports; it never fails on diagnostics
}

}  // namespace quarvel::cmd
