/*
 * Builds the Markdown summary of a run: a line of totals, a table of codes by frequency and a
 * table of single findings. One pass over the findings gathers the counts for both the totals and
 * the code table, so these cover all findings, while cap limits only the rows of the last table.
 * Without findings the text ends after the totals.
 */
#include <algorithm>
#include <cctype>
#include <map>

#include <fmt/format.h>

#include "base/markdown.h"
#include "base/quote.h"
#include "base/utf8.h"
#include "report/report.h"

namespace quarvel::report {

namespace {

constexpr std::size_t kCellChars = 300;  // a longer text is cut, with "…"

// Text for a Markdown table cell: controls shown as listings show them,
// markup escaped ("|" included), line ends as spaces, cut to kCellChars.
std::string cell(std::string_view text) {
  std::string shown = base::Shown(text);
  std::string cut;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < shown.size();) {
    // Checked before a character is added, so a text of exactly 300 stays whole and the 301st
    // brings the "…".
    if (chars == kCellChars) {
      cut += "…";
      break;
    }
    const base::Rune r = base::DecodeRune(shown, i);
    if (r.size == 1 && (shown[i] == '\n' || shown[i] == '\r')) {
      cut += ' ';
    } else {
      cut.append(shown, i, r.size);
    }
    i += r.size;
    ++chars;
  }
  // Escaping comes last, so the cut cannot split an escape and the added backslashes do not count
  // towards the limit.
  return base::MarkdownText(cut);
}

}  // namespace

std::string StepSummary(const Input& in, std::size_t cap) {
  diag::Counts counts;
  struct perCode {
    int count = 0;
    std::string_view title;
  };
  std::map<std::string_view, perCode> codes;
  for (const Finding& f : in.Findings) {
    if (f.Severity == diag::kError) {
      ++counts.Errors;
    } else if (f.Severity == diag::kWarning) {
      ++counts.Warnings;
    } else {
      ++counts.Infos;
    }
    perCode& c = codes[f.Code];
    ++c.count;
    c.title = f.Title;
  }
  std::string out = "## quarvel\n\n";
  out += fmt::format("{} files · {} errors · {} warnings · {} notes\n", in.Files.size(), counts.Errors,
                     counts.Warnings, counts.Infos);
  if (in.Findings.empty()) return out;

  // The map yields codes in byte order and the stable sort keeps it among equal counts: A 1, B 3,
  // C 1 becomes B, A, C.
  std::vector<std::pair<std::string_view, perCode>> byCount(codes.begin(), codes.end());
  std::stable_sort(byCount.begin(), byCount.end(),
                   [](const auto& a, const auto& b) { return a.second.count > b.second.count; });
  out += "\n| Code | Title | Findings |\n| --- | --- | ---: |\n";
  for (const auto& [code, c] : byCount) out += fmt::format("| {} | {} | {} |\n", cell(code), cell(c.title), c.count);

  out += "\n| Severity | Code | File | Line | Message |\n| --- | --- | --- | ---: | --- |\n";
  // With a cap of 50 and 60 findings, 50 rows are written and "and 10 more" follows.
  const std::size_t shown = std::min(cap, in.Findings.size());
  for (std::size_t i = 0; i < shown; ++i) {
    const Finding& f = in.Findings[i];
    out += fmt::format("| {} | {} | {} | {} | {} |\n", f.Severity, cell(f.Code), cell(f.File), f.Line,
                       cell(f.Message));
  }
  if (shown < in.Findings.size()) out += fmt::format("\nand {} more\n", in.Findings.size() - shown);
  return out;
}

}  // namespace quarvel::report
