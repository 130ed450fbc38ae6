#ifndef QUARVEL_REPORT_REPORT_H_
#define QUARVEL_REPORT_REPORT_H_

// Reports of one compile's findings in the forms code review and CI read:
// GitHub workflow commands (and a step summary), SARIF 2.1.0, a GitLab Code
// Quality report and JUnit XML. Each writer is a function from an Input to
// the report's bytes; none reads or writes anything else.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "diag/diagnostic.h"

namespace quarvel::report {

// One exact replacement: the text from Line:Col up to EndLine:EndCol (the
// column just past the last character replaced) becomes Text.
struct Edit {
  int Line = 0;
  int Col = 0;
  int EndLine = 0;
  int EndCol = 0;
  std::string_view Text;
};

// One finding as every report reads it. The texts view the diagnostics and
// the code catalogue it was made from; File is the path as reports show it
// (see RelativePath). Lines and columns count from 1, columns in
// characters; EndCol is the column just past the last character, or 0 when
// the end is not known (EndLine is then Line).
struct Finding {
  std::string_view Code;
  diag::Severity Severity;
  std::string_view Title;        // the code's title; empty when the catalogue has none
  std::string_view Explanation;  // paragraphs separated by "\n\n"; may be empty
  std::string_view Example;      // a .qvl text that raises the code; may be empty
  std::string_view Fixed;        // the same text, fixed
  std::string File;
  int Line = 0;
  int Col = 0;
  int EndLine = 0;
  int EndCol = 0;
  std::string_view Message;
  std::string_view Hint;  // the fix hint; empty: none
  std::vector<Edit> Fixes;
};

// What every writer reads: the findings in check's order, every input file
// (as Finding.File names them, in input order), whether warnings fail the
// run, and the program's version.
struct Input {
  std::span<const Finding> Findings;
  std::span<const std::string> Files;
  bool Strict = false;
  std::string_view Version;
};

enum class Format { kGithub, kSarif, kGitlab, kJunit };

// The format named exactly "github", "sarif", "gitlab" or "junit".
std::optional<Format> ParseFormat(std::string_view name);
inline constexpr std::string_view kFormatNames = "github, sarif, gitlab or junit";

// A source name as reports show it, given the current folder as an absolute
// path: an absolute name inside cwd becomes relative to it; a relative name
// loses a leading "./"; anything else (outside cwd, "../…", a built-in
// "module:…") stays as it is. Lexical only: no file is examined.
std::string RelativePath(std::string_view name, std::string_view cwd);

// The findings of a compile's diagnostics, in their order, with each file
// named by path(File) and the titles and explanations of the catalogue. The
// result views list, which must outlive it.
template <typename PathOf>
std::vector<Finding> FromDiagnostics(const diag::List& list, PathOf&& path);

// A fingerprint that stays the same while the lines above a finding move:
// a hash of its file, code and message, and its occurrence among the
// findings with those three (1 for the first, in report order), which keeps
// fingerprints unique in one report.
struct Fingerprint {
  std::uint64_t Hash = 0;
  int Occurrence = 0;
};
std::vector<Fingerprint> Fingerprints(std::span<const Finding> findings);
// FNV-1a (64 bits) over each text's length and bytes: the same on every
// machine and in every version.
std::uint64_t StableHash(std::initializer_list<std::string_view> texts);
// Hash as 16 lower-case hex digits.
std::string Hex(std::uint64_t hash);

// The writers. Each returns the whole report.
std::string Github(const Input& in);
std::string Sarif(const Input& in);
std::string Gitlab(const Input& in);
std::string Junit(const Input& in);
std::string Write(Format format, const Input& in);

// A Markdown summary for a GitHub step summary file: counts by severity and
// by code, then a table of at most cap findings and "and N more".
std::string StepSummary(const Input& in, std::size_t cap = 50);

// The escapes of GitHub's workflow commands: in a message "%", CR and LF as
// "%25", "%0D" and "%0A"; in a property value also ":" and "," as "%3A" and
// "%2C".
std::string EscapeData(std::string_view s);
std::string EscapeProperty(std::string_view s);

// Text for XML 1.0 content (attribute: also quotes, tab, CR and LF as
// character references). Characters XML cannot hold (controls other than
// tab, CR and LF; U+FFFE, U+FFFF) and bytes that are not UTF-8 become
// U+FFFD.
std::string EscapeXml(std::string_view s, bool attribute);

// A URI reference for a path: a relative path stays relative, an absolute
// one becomes "file://" and the path; every byte other than letters, digits,
// "-", ".", "_", "~" and "/" percent-encoded.
std::string PathUri(std::string_view path);

// ---- implementation of the template

namespace internal {
// Fills a finding's catalogue texts (title, explanation, example) for its code.
void Describe(Finding& f);
// The finding of d, its file named file.
Finding Of(const diag::Diagnostic& d, std::string file);
}  // namespace internal

template <typename PathOf>
std::vector<Finding> FromDiagnostics(const diag::List& list, PathOf&& path) {
  std::vector<Finding> out;
  out.reserve(list.size());
  const std::string* last = nullptr;  // a file's findings come together
  std::string shown;
  for (const diag::Diagnostic& d : list) {
    if (last == nullptr || *last != d.File) {
      shown = path(d.File);
      last = &d.File;
    }
    out.push_back(internal::Of(d, shown));
  }
  return out;
}

}  // namespace quarvel::report

#endif
