/*
 * Renders findings as JUnit XML, with one suite per file and one test case per finding. Findings
 * are first grouped by file while a separate list remembers the order in which files appeared.
 * Each suite is then written into a body string as the totals add up, and the header carrying
 * those totals is put in front at the end. Text from the input passes through EscapeXml on its way
 * into the markup.
 */
#include <map>
#include <unordered_map>

#include <fmt/format.h>

#include "base/utf8.h"
#include "report/report.h"

namespace quarvel::report {

std::string EscapeXml(std::string_view s, bool attribute) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const base::Rune r = base::DecodeRune(s, i);
    const char32_t c = r.cp;
    const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
    // XML 1.0 forbids these characters even as numeric references, so a control such as U+0001 has
    // to be replaced rather than escaped.
    if (!allowed) {
      out += "\uFFFD";
    } else if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (attribute && c == '"') {
      out += "&quot;";
    } else if (attribute && c == '\'') {
      out += "&apos;";
    } else if (c == '\t' && attribute) {
      // A parser turns a literal tab or line feed in an attribute value into a space; as a
      // character reference it survives.
      out += "&#9;";
    } else if (c == '\n' && attribute) {
      out += "&#10;";
    } else if (c == '\r') {
      out += "&#13;";  // a parser reads a bare CR as a line feed, in content too
    } else {
      out.append(s, i, r.size);
    }
    i += r.size;
  }
  return out;
}

namespace {

std::string attr(std::string_view s) { return EscapeXml(s, true); }
std::string text(std::string_view s) { return EscapeXml(s, false); }

struct suite {
  std::vector<const Finding*> findings;
};

}  // namespace

std::string Junit(const Input& in) {
  // One suite per input file, in input order; a finding in a file that is
  // not among the inputs gets a suite after them.
  std::vector<std::string_view> order;
  // The keys view strings owned by the input, which stay put for the whole call. A file listed
  // twice still gets one suite, since only a fresh key is added to order.
  std::unordered_map<std::string_view, suite> suites;
  for (const std::string& f : in.Files)
    if (suites.try_emplace(f).second) order.push_back(f);
  for (const Finding& f : in.Findings) {
    auto [it, fresh] = suites.try_emplace(f.File);
    if (fresh) order.push_back(f.File);
    it->second.findings.push_back(&f);
  }
  // Both the failure counts and the choice of element below use this test, so the totals agree
  // with the failure elements written.
  auto fails = [&in](const Finding& f) {
    return f.Severity == diag::kError || (in.Strict && f.Severity == diag::kWarning);
  };

  std::string body;
  std::size_t tests = 0, failures = 0;
  for (std::string_view file : order) {
    const suite& s = suites[file];
    std::size_t failed = 0;
    for (const Finding* f : s.findings) failed += fails(*f);
    // A file without findings still counts as one test, matching the passing "no findings" case
    // written for it. One clean file and one with three findings give tests of 4.
    const std::size_t count = std::max<std::size_t>(1, s.findings.size());
    tests += count;
    failures += failed;
    body += fmt::format("  <testsuite name=\"{}\" tests=\"{}\" failures=\"{}\" errors=\"0\">\n", attr(file), count,
                        failed);
    if (s.findings.empty())
      body += fmt::format("    <testcase classname=\"{0}\" name=\"no findings\" file=\"{0}\"/>\n", attr(file));
    // Several findings can stand at one place: the second and later of a
    // name get " (2)", " (3)", … so that names are unique in the suite.
    std::map<std::string, int> names;
    for (const Finding* f : s.findings) {
      std::string name = fmt::format("{} {}:{}", f->Code, f->Line, f->Col);
      if (int n = ++names[name]; n > 1) name += fmt::format(" ({})", n);
      const std::string where = fmt::format("{}:{}:{}", f->File, f->Line, f->Col);
      body += fmt::format("    <testcase classname=\"{0}\" name=\"{1}\" file=\"{0}\">\n", attr(file), attr(name));
      if (fails(*f)) {
        body += fmt::format("      <failure message=\"{}\" type=\"{}\">{}", attr(f->Message), attr(f->Code),
                            text(where));
        if (!f->Hint.empty()) body += text("\nfix: ") + text(f->Hint);
        body += "</failure>\n";
      } else {
        // A finding that does not fail the run is written as output of a passing test case, so its
        // text is kept without raising the failure count.
        body += fmt::format("      <system-out>{}: {} {}", text(where), text(f->Code), text(f->Message));
        if (!f->Hint.empty()) body += text("\nfix: ") + text(f->Hint);
        body += "</system-out>\n";
      }
      body += "    </testcase>\n";
    }
    body += "  </testsuite>\n";
  }
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += fmt::format("<testsuites name=\"quarvel\" tests=\"{}\" failures=\"{}\" errors=\"0\">\n", tests, failures);
  out += body;
  out += "</testsuites>\n";
  return out;
}

}  // namespace quarvel::report
