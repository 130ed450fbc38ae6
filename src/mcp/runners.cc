// The tools' runners. Each gets the decoded arguments and the compile of
// the files that came with them, and returns the tool's result object.
#include "mcp/runners.h"

#include "compile/describe.h"
#include "compile/modules.h"
#include "compile/profiles.h"
#include "diag/diagnostic.h"
#include "base/text.h"
#include "html/html.h"

#include <sstream>

namespace quarvel::mcp {

namespace {

bool hasErrors(const compile::Result& r) { return diag::Count(r.Diagnostics).Errors > 0; }

}  // namespace

void runCheck(base::JsonWriter& w, const toolArgs& a, const compile::Result& r) {
  writeCheckResult(w, r, !compile::Failed(r, a.Strict), false);
}

// The summary of the documents, written a document at a time; the module
// catalogue ({"modules": …}) and the profile summaries ({"profiles": …}),
// which grow only with the modules and profiles sent. toolResult of that
// value, error flag clear.
void runDescribe(base::JsonWriter& w, const toolArgs&, const compile::Result& r) {
  writeToolResult(w, [&](base::JsonWriter& v) { compile::WriteDescribeJson(r, v); }, false);
}

void runModules(base::JsonWriter& w, const toolArgs&, const compile::Result& r) {
  base::Json v = base::Json::object();
  v["modules"] = compile::ToJson(compile::Modules(r));
  writeToolResult(w, [&](base::JsonWriter& out) { out.Value(v); }, false);
}

void runProfiles(base::JsonWriter& w, const toolArgs&, const compile::Result& r) {
  base::Json v = base::Json::object();
  v["profiles"] = compile::ToJson(compile::ProfileSummaries(r));
  writeToolResult(w, [&](base::JsonWriter& out) { out.Value(v); }, false);
}

// Counting needs a compile without errors; warnings do not count here.
void runBusinessDays(base::JsonWriter& w, const toolArgs& a, const compile::Result& r) {
  if (hasErrors(r)) return writeFailedCompile(w, r);
  auto days = compile::BusinessDays(r, a.From, a.Days, a.Calendar, a.In);
  if (!days) return writeToolText(w, days.error(), true);
  const base::Json v = compile::ToJson(*days);
  writeToolResult(w, [&](base::JsonWriter& out) { out.Value(v); }, false);
}

// Rendering needs a compile without errors; warnings do not count here.
void runBuildHtml(base::JsonWriter& w, const toolArgs& a, const compile::Result& r) {
  if (hasErrors(r)) return writeFailedCompile(w, r);
  // The document of that id, which may be empty as an id may be; else,
  // with no id asked for, the only one.
  const doc::Document* d = r.Set.Doc(a.Document);
  if (!d && a.Document.empty() && r.Set.Docs.size() == 1) d = &r.Set.Docs.front();
  if (!d) {
    std::vector<std::string_view> ids;
    for (const doc::Document& x : r.Set.Docs) ids.push_back(x.ID);
    return writeToolText(w, "say which document to render; available: " + base::Join(ids), true);
  }
  std::ostringstream page;
  if (auto ok = html::Document(page, r.Set, *d); !ok) return writeToolText(w, ok.error(), true);
  writeToolText(w, page.str(), false);
}

}  // namespace quarvel::mcp
