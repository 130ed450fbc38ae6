#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sstream>

#include "base/fs.h"
#include "base/quote.h"
#include "cmd/cmd.h"
#include "report/report.h"

namespace quarvel::cmd {

namespace {

constexpr std::string_view kReportUsage =
    "Usage: quarvel report --format NAME [-o FILE] [--strict] <files or folders…>\n"
    "\n"
    "Checks the files and folders as quarvel check does (the same findings, in the same order,\n"
    "and the same exit status) and writes them as a report for code review and CI:\n"
    "  github   one GitHub Actions workflow command per finding (::error, ::warning, ::notice);\n"
    "           also a Markdown summary appended to the file GITHUB_STEP_SUMMARY names\n"
    "  sarif    a SARIF 2.1.0 log, for GitHub code scanning and other SARIF viewers\n"
    "  gitlab   a GitLab Code Quality report\n"
    "  junit    JUnit XML: one test suite per file, one test case per finding\n"
    "Paths are relative to the current folder. -o writes the report to a file (replaced whole,\n"
    "never half-written) instead of standard output.\n"
    "Exit status: 0 ok, 1 diagnostics failed, 2 usage or I/O error (nothing written).\n"
    "\n";

void define(FlagSet& flags) {
  flags.String("format", "", "report format: github, sarif, gitlab or junit");
  flags.String("o", "", "write the report to this file instead of standard output");
  flags.Bool("strict", "fail on warnings too");
}

// Appends text to the file at path, creating it when missing, in one write.
std::expected<void, std::string> append(const std::string& path, std::string_view text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(base::OsError("open", path, errno));
  auto written = base::WriteAll(fd, text, path);
  if (::close(fd) != 0 && written) return std::unexpected(base::OsError("close", path, errno));
  return written;
}

std::string cwd() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) != nullptr ? std::string(buf) : std::string();
}

}  // namespace

int cmdReport(const Args& args, std::ostream& out, std::ostream& err, const char* step_summary, Ending ending) {
  const ValueFlags value_flags = {"format", "o"};
  // The flags are read once on their own, so that a missing or unknown
  // format is reported before anything is collected.
  {
    FlagSet flags("report");
    define(flags);
    std::ostringstream said;
    switch (flags.Parse(reorder(args, value_flags), said)) {
      case FlagSet::Outcome::kHelp: err << kReportUsage << said.str(); return 0;
      case FlagSet::Outcome::kError: err << said.str(); return 2;
      case FlagSet::Outcome::kOk: break;
    }
    const std::string& name = flags.GetString("format");
    if (name.empty()) {
      err << "quarvel report: give --format " << report::kFormatNames << '\n';
      return 2;
    }
    if (!report::ParseFormat(name)) {
      base::WriteLine(err, "quarvel report: unknown format " + base::Quote(name) + ": give " +
                               std::string(report::kFormatNames) + '\n');
      return 2;
    }
  }
  FlagSet flags("report");
  define(flags);
  Loaded loaded = load(flags, args, value_flags, err, ending);
  if (!loaded.result) return loaded.status;
  const compile::Result& r = *loaded.result;
  const report::Format format = *report::ParseFormat(flags.GetString("format"));
  const bool strict = flags.GetBool("strict");

  // Names relative to the current folder; an absolute name through a link
  // is tried again as the file it resolves to.
  const std::string here = cwd();
  auto shown = [&here](std::string_view name) {
    std::string path = report::RelativePath(name, here);
    if (!path.starts_with('/') || here.empty()) return path;
    char real[PATH_MAX];
    if (::realpath(std::string(name).c_str(), real) == nullptr) return path;
    std::string resolved = report::RelativePath(real, here);
    return resolved.starts_with('/') ? path : resolved;
  };
  const std::vector<report::Finding> findings = report::FromDiagnostics(r.Diagnostics, shown);
  std::vector<std::string> files;
  files.reserve(r.Sources.size());
  for (const compile::Source& s : r.Sources) files.push_back(shown(s.Name));
  const report::Input input{findings, files, strict, kVersion};
  const std::string bytes = report::Write(format, input);
  const bool failed = compile::Failed(r, strict);

  // A summary for GitHub's step page, when the runner names its file.
  const bool summarise = format == report::Format::kGithub && step_summary != nullptr && *step_summary != '\0';
  const std::string output = flags.GetString("o");
  if (output.empty()) {
    if (summarise) {
      if (auto ok = append(step_summary, report::StepSummary(input)); !ok) {
        base::WriteLine(err, "quarvel report: " + ok.error() + '\n');
        return 2;
      }
    }
    out << bytes;
    return failed ? 1 : 0;
  }
  auto temp = base::WriteBeside(output, bytes, 0666);
  if (!temp) {
    base::WriteLine(err, "quarvel report: " + temp.error() + '\n');
    return 2;
  }
  if (summarise) {
    if (auto ok = append(step_summary, report::StepSummary(input)); !ok) {
      base::Discard(*temp);
      base::WriteLine(err, "quarvel report: " + ok.error() + '\n');
      return 2;
    }
  }
  if (auto moved = base::MoveOver(*temp, output); !moved) {
    base::WriteLine(err, "quarvel report: " + moved.error() + '\n');
    return 2;
  }
  return failed ? 1 : 0;
}

}  // namespace quarvel::cmd
