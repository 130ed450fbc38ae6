#include <fmt/format.h>

#include "report/report.h"

namespace quarvel::report {

namespace {

std::string escape(std::string_view s, bool property) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '%': out += "%25"; break;
      case '\r': out += "%0D"; break;
      case '\n': out += "%0A"; break;
      case ':': out += property ? "%3A" : ":"; break;
      case ',': out += property ? "%2C" : ","; break;
      default: out += c;
    }
  }
  return out;
}

std::string_view command(diag::Severity s) {
  if (s == diag::kError) return "error";
  if (s == diag::kWarning) return "warning";
  return "notice";
}

}  // namespace

std::string EscapeData(std::string_view s) { return escape(s, false); }
std::string EscapeProperty(std::string_view s) { return escape(s, true); }

std::string Github(const Input& in) {
  // The properties in the order @actions/core writes them, so that a line
  // reads the same as one the toolkit would write.
  std::string out;
  for (const Finding& f : in.Findings) {
    out += "::";
    out += command(f.Severity);
    out += " title=";
    out += EscapeProperty(f.Title.empty() ? std::string(f.Code) : fmt::format("{}: {}", f.Code, f.Title));
    out += ",file=";
    out += EscapeProperty(f.File);
    out += fmt::format(",line={},endLine={}", f.Line, f.EndLine);
    // Columns only on one line; the runner's endColumn is the last column
    // of the span, one before ours.
    if (f.EndLine == f.Line) {
      out += fmt::format(",col={}", f.Col);
      if (f.EndCol > 0) out += fmt::format(",endColumn={}", std::max(f.Col, f.EndCol - 1));
    }
    out += "::";
    out += EscapeData(f.Message);
    if (!f.Hint.empty()) {
      out += EscapeData("\nfix: ");
      out += EscapeData(f.Hint);
    }
    out += '\n';
  }
  return out;
}

}  // namespace quarvel::report
