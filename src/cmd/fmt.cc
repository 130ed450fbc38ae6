/*
 * Formats .qvl text from standard input or from files, then prints it, rewrites the files, lists
 * the unformatted ones or shows diffs. The command settles one mode and gathers the inputs,
 * formats them in parallel into one outcome slot each, and then walks the slots in input order to
 * print or write. That split keeps the output order steady, and lets a read failure stop the
 * command before any file is rewritten. Syntax errors and failed rewrites affect only their own
 * file and raise the exit status.
 */
#include <iterator>

#include "base/fs.h"
#include "base/parallel.h"
#include "base/quote.h"
#include "cmd/cmd.h"
#include "diag/codes.h"
#include "format/format.h"

namespace quarvel::cmd {

namespace {

constexpr std::string_view kStdinName = "<stdin>";

// Syntax errors listed as check lists its diagnostics.
void WriteErrors(std::ostream& err, const std::vector<syntax::Error>& errors) {
  diag::List list;
  for (const syntax::Error& e : errors)
    list.push_back({std::string(e.Pos.File), e.Pos.Line, e.Pos.Col, std::string(diag::code::kSyntax), e.Msg, ""});
  diag::WriteText(err, list);
}

enum class Mode { kPrint, kWrite, kCheck, kDiff };

// One input: the name diagnostics give it, the path it is read through
// (empty for standard input), the folder argument whose walk found it, and
// its bytes once read.
struct Input {
  std::string name;
  std::string path;
  // Used as an index into the folder arguments when a link is refused. Standard input, which no
  // walk found, carries kNamed.
  std::size_t walked = compile::Found::kNamed;
  std::string bytes;
};

std::string_view Named(const Input& f) { return ShownName(f.name, f.path); }

bool LinkOut(const Input& f, const Args& folders) { return LinksOut(f.path, f.walked, folders); }

}  // namespace

int cmdFmt(const Args& args, std::istream& in, std::ostream& out, std::ostream& err, Ending ending) {
  FlagSet flags("fmt");
  flags.Bool("w", "write the result to the files");
  flags.Bool("check", "fail when a file is not formatted");
  flags.Bool("diff", "print the changes as a diff");
  // None of these flags takes a separate value, so the set of value flags is empty. Reordering
  // lets "a.qvl -w" parse as "-w a.qvl".
  switch (flags.Parse(reorder(args, {}), err)) {
    case FlagSet::Outcome::kHelp: return 0;
    case FlagSet::Outcome::kError: return 2;
    case FlagSet::Outcome::kOk: break;
  }
  Mode mode = Mode::kPrint;
  int modes = 0;
  // Chosen modes are counted as well as stored: "-w --diff" gives 2 and is refused below, where
  // the stored mode alone would let the last one win. "-w=false" does not count.
  for (auto [name, m] : {std::pair{"w", Mode::kWrite}, {"check", Mode::kCheck}, {"diff", Mode::kDiff}})
    if (flags.GetBool(name)) mode = m, ++modes;
  if (modes > 1) {
    err << "quarvel fmt: give only one of -w, --check and --diff\n";
    return 2;
  }

  std::vector<Input> inputs;
  // "-" means standard input only when it is the sole argument; beside other arguments it goes to
  // compile::List like any path.
  const bool from_stdin = flags.Args().empty() || (flags.Args().size() == 1 && flags.Args()[0] == "-");
  if (from_stdin) {
    if (mode == Mode::kWrite) {
      err << "quarvel fmt: -w needs files to rewrite, not standard input\n";
      return 2;
    }
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    if (in.bad()) {
      err << "quarvel fmt: reading standard input failed\n";
      return 2;
    }
    inputs.push_back({std::string(kStdinName), "", compile::Found::kNamed, std::move(bytes)});
  } else {
    auto listed = compile::List(flags.Args());
    if (!listed) {
      base::WriteLine(err, "quarvel fmt: " + listed.error() + '\n');
      return 2;
    }
    if (listed->empty()) {
      err << "quarvel fmt: no .qvl files found\n";
      return 2;
    }
    // Printing puts no file names between the texts, so several results would run together.
    if (listed->size() > 1 && mode == Mode::kPrint) {
      err << "quarvel fmt: several files need -w, --check or --diff\n";
      return 2;
    }
    inputs.reserve(listed->size());
    for (compile::Found& f : *listed) inputs.push_back({std::move(f.Name), std::move(f.Path), f.Walked, {}});
  }

  // Files are read and formatted side by side; what each one needs printed
  // or written is kept, and handled in order.
  struct outcome {
    std::string failed;  // reading it failed, so
    std::vector<syntax::Error> errors;
    bool changed = false;
    std::string text;  // the formatted text, or the diff, where the mode needs it
  };
  // Sized before the parallel loop, so each call writes only its own input and its own slot and
  // needs no lock.
  std::vector<outcome> done(inputs.size());
  base::ParallelFor(inputs.size(), inputs.size() > 1, [&](std::size_t i) {
    Input& s = inputs[i];
    outcome& o = done[i];
    if (!from_stdin) {
      auto read = base::ReadFile(s.path);
      if (!read) {
        o.failed = std::move(read.error());
        return;
      }
      s.bytes = std::move(*read);
    }
    format::Result r = format::Format(s.bytes, s.name);
    o.errors = std::move(r.Errors);
    // Text with syntax errors never counts as changed, which keeps it from being rewritten or
    // diffed.
    o.changed = o.errors.empty() && r.Text != s.bytes;
    // Printing keeps the text even when nothing changed, since all of it must come out. Writing
    // needs it only for changed files, and checking needs just the flag.
    if (mode == Mode::kPrint || (mode == Mode::kWrite && o.changed)) o.text = std::move(r.Text);
    if (mode == Mode::kDiff && o.changed) o.text = format::Diff(Named(s), s.bytes, r.Text);
  });
  // Nothing is done when a file cannot be read: the first failure is the answer.
  for (const outcome& o : done) {
    if (o.failed.empty()) continue;
    base::WriteLine(err, "quarvel fmt: " + o.failed + '\n');
    Leave(std::move(inputs), ending);
    Leave(std::move(done), ending);
    return 2;
  }

  int status = 0;
  // Keeps the highest status seen: 1 for syntax errors or unformatted files, 2 for a refused or
  // failed rewrite. A later 1 does not lower an earlier 2.
  auto fail = [&](int s) { status = std::max(status, s); };
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const Input& s = inputs[i];
    const outcome& o = done[i];
    if (!o.errors.empty()) {
      WriteErrors(err, o.errors);
      fail(1);
      continue;
    }
    switch (mode) {
      case Mode::kPrint: out << o.text; break;
      case Mode::kCheck:
        if (o.changed) base::WriteLine(out, std::string(Named(s)) + '\n'), fail(1);
        break;
      case Mode::kDiff:
        if (o.changed) out << o.text, fail(1);
        break;
      case Mode::kWrite:
        if (!o.changed) break;
        // Tested before the rewrite, so a file that links out of its folder argument is left as it
        // is. The message indexes the arguments with walked, so this branch relies on the input
        // having come from a folder walk.
        if (LinkOut(s, flags.Args())) {
          base::WriteLine(err, "quarvel fmt: not rewriting " + std::string(Named(s)) + ": it links to a file outside " +
                                   flags.Args()[s.walked] + '\n');
          fail(2);
          break;
        }
        // The name goes to out only after the rewrite succeeds, so the list holds just the files
        // that were replaced.
        if (auto w = base::RewriteFile(s.path, o.text); !w) {
          base::WriteLine(err, "quarvel fmt: " + w.error() + '\n');
          fail(2);
          break;
        }
        base::WriteLine(out, std::string(Named(s)) + '\n');
        break;
    }
  }
  // Both lists are given up only here, because the loop above holds references into them.
  Leave(std::move(inputs), ending);
  Leave(std::move(done), ending);
  return status;
}

}  // namespace quarvel::cmd
