#include <fmt/format.h>

#include "base/json.h"
#include "report/report.h"

namespace quarvel::report {

namespace {

std::string_view severity(diag::Severity s) {
  if (s == diag::kError) return "major";
  if (s == diag::kWarning) return "minor";
  return "info";
}

}  // namespace

std::string Gitlab(const Input& in) {
  const std::vector<Fingerprint> prints = Fingerprints(in.Findings);
  base::JsonWriter w(base::kIndentedStyle);
  w.BeginArray();
  for (std::size_t i = 0; i < in.Findings.size(); ++i) {
    const Finding& f = in.Findings[i];
    w.BeginObject();
    w.Member("description", fmt::format("{}: {}", f.Code, f.Message));
    w.Member("check_name", f.Code);
    // The hash, then the occurrence in 8 hex digits: the pairs are unique
    // in a report, and so are these.
    w.Member("fingerprint", fmt::format("{}{:08x}", Hex(prints[i].Hash), prints[i].Occurrence));
    w.Member("severity", severity(f.Severity));
    w.Key("location");
    w.BeginObject();
    w.Member("path", f.File);
    w.Key("lines");
    w.BeginObject();
    w.Key("begin");
    w.Int(f.Line);
    w.EndObject();
    w.EndObject();
    w.EndObject();
  }
  w.EndArray();
  return w.Finish();
}

}  // namespace quarvel::report
