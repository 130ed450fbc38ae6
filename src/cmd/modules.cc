#include <fmt/format.h>

#include "base/quote.h"
#include "base/utf8.h"
#include "cmd/cmd.h"
#include "compile/modules.h"

namespace quarvel::cmd {

int cmdModules(const Args& args, std::ostream& out, std::ostream& err) {
  FlagSet flags("modules");
  flags.Bool("json", "print modules as JSON");
  // Help is no success here: the command prints nothing useful after it.
  if (flags.Parse(reorder(args, {}), err) != FlagSet::Outcome::kOk) return 2;
  std::optional<compile::Result> r = optional("modules", flags.Args(), err);
  if (!r) return 2;
  // The compile's diagnostics are not shown: a module that failed to load is
  // simply absent from the list.
  std::vector<compile::ModuleInfo> modules = compile::Modules(*r);
  if (flags.GetBool("json")) {
    writeJSON(out, compile::ToJson(modules));
    return 0;
  }
  for (const compile::ModuleInfo& m : modules) {
    base::WriteLine(out, fmt::format("{} {}  ({})\n", m.ID, m.Version, m.Builtin ? "built in" : m.File));
    for (const compile::KindInfo& k : m.Kinds) {
      std::string names;
      for (const compile::ElementInfo& e : k.Elements) {
        if (!names.empty()) names += ", ";
        names += e.Name;
      }
      // Padded to 10 characters (code points) as shown, as "%-10s" counts them.
      std::string line = "  kind ";
      base::AppendShown(line, k.Name);
      std::size_t width = base::CountChars(line) - 7;
      line.append(width < 10 ? 10 - width : 0, ' ');
      line += ' ';
      line += names;
      line += '\n';
      base::WriteLine(out, line);
    }
  }
  return 0;
}

}  // namespace quarvel::cmd
