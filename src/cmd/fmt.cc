#include <iterator>

#include "base/fs.h"
#include "base/parallel.h"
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

}  // namespace

int cmdFmt(const Args& args, std::istream& in, std::ostream& out, std::ostream& err, Ending ending) {
  FlagSet flags("fmt");
  flags.Bool("w", "write the result to the files");
  flags.Bool("check", "fail when a file is not formatted");
  flags.Bool("diff", "print the changes as a diff");
  switch (flags.Parse(reorder(args, {}), err)) {
    case FlagSet::Outcome::kHelp: return 0;
    case FlagSet::Outcome::kError: return 2;
    case FlagSet::Outcome::kOk: break;
  }
  Mode mode = Mode::kPrint;
  int modes = 0;
  for (auto [name, m] : {std::pair{"w", Mode::kWrite}, {"check", Mode::kCheck}, {"diff", Mode::kDiff}})
    if (flags.GetBool(name)) mode = m, ++modes;
  if (modes > 1) {
    err << "quarvel fmt: give only one of -w, --check and --diff\n";
    return 2;
  }

  compile::Sources sources;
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
    sources.push_back({std::string(kStdinName), std::move(bytes)});
  } else {
    auto collected = compile::Collect(flags.Args());
    if (!collected) {
      err << "quarvel fmt: " << collected.error() << '\n';
      return 2;
    }
    if (collected->empty()) {
      err << "quarvel fmt: no .qvl files found\n";
      return 2;
    }
    if (collected->size() > 1 && mode == Mode::kPrint) {
      err << "quarvel fmt: several files need -w, --check or --diff\n";
      return 2;
    }
    sources = std::move(*collected);
  }

  // Files are formatted side by side; what each one needs printed or
  // written is kept, and handled in order.
  struct outcome {
    std::vector<syntax::Error> errors;
    bool changed = false;
    std::string text;  // the formatted text, or the diff, where the mode needs it
  };
  std::vector<outcome> done(sources.size());
  base::ParallelFor(sources.size(), sources.size() > 1, [&](std::size_t i) {
    const compile::Source& s = sources[i];
    format::Result r = format::Format(s.Content, s.Name);
    outcome& o = done[i];
    o.errors = std::move(r.Errors);
    o.changed = o.errors.empty() && r.Text != s.Content;
    if (mode == Mode::kPrint || (mode == Mode::kWrite && o.changed)) o.text = std::move(r.Text);
    if (mode == Mode::kDiff && o.changed) o.text = format::Diff(s.Name, s.Content, r.Text);
  });

  int status = 0;
  auto fail = [&](int s) { status = std::max(status, s); };
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const compile::Source& s = sources[i];
    const outcome& o = done[i];
    if (!o.errors.empty()) {
      WriteErrors(err, o.errors);
      fail(1);
      continue;
    }
    switch (mode) {
      case Mode::kPrint: out << o.text; break;
      case Mode::kCheck:
        if (o.changed) out << s.Name << '\n', fail(1);
        break;
      case Mode::kDiff:
        if (o.changed) out << o.text, fail(1);
        break;
      case Mode::kWrite:
        if (!o.changed) break;
        if (auto w = base::RewriteFile(std::string(s.Name), o.text); !w) {
          err << "quarvel fmt: " << w.error() << '\n';
          fail(2);
          break;
        }
        out << s.Name << '\n';
        break;
    }
  }
  Leave(std::move(sources), ending);
  Leave(std::move(done), ending);
  return status;
}

}  // namespace quarvel::cmd
