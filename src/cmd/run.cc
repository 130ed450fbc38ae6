/*
 * Turns a command line into one command's run and one exit status. Run refuses an empty line,
 * names the generator for HTML output and calls dispatch, which picks the command by the first
 * word and hands it the words after that. Back in Run, standard output is flushed, and a failed
 * write overrides the status the command gave. The two servers skip that last step.
 */
#include <cstdlib>

#include <fmt/format.h>

#include "base/quote.h"
#include "cmd/cmd.h"
#include "html/html.h"

namespace quarvel::cmd {

std::string_view UsageText() {
  // The text is a literal, so the view stays valid for the whole run, and it ends in a newline, so
  // callers add none.
  return "quarvel — structured documents (procedures, norms, anything with a module) as plain text\n"
         "\n"
         "Usage:\n"
         "  quarvel check    [--json] [--strict] <files or folders…>\n"
         "  quarvel describe [--json] <files or folders…>\n"
         "  quarvel build    [--to html] [-o dir] [--force] <files or folders…>\n"
         "  quarvel modules  [--json] [files or folders…]   modules and kinds available\n"
         "  quarvel profiles [--json] [id] [files or folders…]   jurisdiction profiles\n"
         "  quarvel init     <folder>                          create a project from the starter kit\n"
         "  quarvel init     --zip <file.zip>                  write the starter kit as a zip\n"
         "  quarvel days     <from> <n> (--calendar id | --in code) [--json] [files or folders…]\n"
         "                     the nth business day after a date (closures among the files count)\n"
         "  quarvel mcp      MCP server for AI agents, over stdio\n"
         "  quarvel version\n"
         "\n"
         "Folders are read recursively for *.qvl files. Documents and the documents they cite must\n"
         "be given in the same call; module, profile and closures files among the inputs add theirs.\n"
         "Exit status: 0 ok, 1 diagnostics failed, 2 usage or I/O error.\n";
}

namespace {

// Needs at least one word in args, which Run ensures before calling. Words are compared exactly,
// case included, and the first match returns.
int dispatch(const Args& args, std::istream& in, std::ostream& out, std::ostream& err, Ending ending) {
  const std::string& word = args[0];
  Args rest(args.begin() + 1, args.end());
  if (word == "-h" || word == "help" || word == "--help") {
    out << UsageText();
    return 0;
  }
  if (word == "-v" || word == "version" || word == "--version") {
    out << "quarvel " << kVersion << '\n';
    return 0;
  }
  if (word == "mcp") {
    // A value here is the error's text, so an empty result means success. It goes to err because
    // out carries the server's protocol messages.
    if (auto e = cmdMcp(in, out)) {
      err << "quarvel mcp: " << *e << '\n';
      return 2;
    }
    return 0;
  }
  if (word == "lsp") return cmdLsp(rest, in, out, err);
  if (word == "check") return cmdCheck(rest, out, err, ending);
  if (word == "describe") return cmdDescribe(rest, out, err, ending);
  if (word == "modules") return cmdModules(rest, out, err);
  if (word == "build") return cmdBuild(rest, out, err, ending);
  if (word == "profiles") return cmdProfiles(rest, out, err);
  if (word == "days") return cmdDays(rest, out, err);
  if (word == "init") return cmdInit(rest, out, err);
  if (word == "explain") return cmdExplain(rest, out, err);
  if (word == "fix") return cmdFix(rest, out, err);
  if (word == "fmt") return cmdFmt(rest, in, out, err, ending);
  if (word == "build-info") return cmdBuildInfo(rest, out, err);
  // getenv gives null when the variable is unset, as it usually is outside GitHub Actions, and
  // cmdReport receives that null as it is.
  if (word == "report") return cmdReport(rest, out, err, std::getenv("GITHUB_STEP_SUMMARY"), ending);
  // The usage goes to err here but to out for help: a mistyped command leaves standard output
  // empty for whatever reads it.
  err << "quarvel: unknown command " << base::Quote(word) << "\n\n" << UsageText();
  return 2;
}

}  // namespace

int Run(const Args& args, std::istream& in, std::ostream& out, std::ostream& err, Ending ending) {
  // Must come before anything reads args[0], here or in dispatch.
  if (args.empty()) {
    err << UsageText();
    return 2;
  }
  // Every page and index written by any command names this program.
  html::SetGenerator(fmt::format("quarvel {}", kVersion));
  // The status is held rather than returned at once, because buffered output may still fail to be
  // written.
  const int status = dispatch(args, in, out, err, ending);
  // Commands ignore write errors as they go; output that did not reach its
  // destination is still an I/O error (a closed or full standard output).
  // The MCP and language servers report their own write errors.
  if (args[0] != "mcp" && args[0] != "lsp" && !out.flush()) {
    err << "quarvel " << args[0] << ": writing standard output failed\n";
    // Takes the place of any status from the command: a 1 for failed diagnostics becomes 2 when
    // the output is lost.
    return 2;
  }
  return status;
}

}  // namespace quarvel::cmd
