// Compile of one source with the built-in modules and profiles, then every
// summary and listing the commands print from it. The compile never fails,
// its diagnostics are sorted with severities from their codes and all about
// the one source, and every JSON form serialises to valid JSON.
#include <sstream>
#include <tuple>

#include "base/json.h"
#include "compile/compile.h"
#include "compile/describe.h"
#include "compile/modules.h"
#include "compile/profiles.h"
#include "fuzz.h"
#include "rpc/json.h"

using namespace quarvel;

namespace {

void CheckJson(const base::Json& v) {
  const std::string compact = base::JsonCompact(v);
  FUZZ_CHECK(rpc::json::Valid(compact, 1 << 30));
  const std::string indented = base::JsonIndented(v);
  FUZZ_CHECK(!indented.empty() && indented.back() == '\n');
  FUZZ_CHECK(rpc::json::Valid(indented, 1 << 30));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<compile::Source> sources;
  sources.push_back({"fuzz.qvl", std::string(FuzzBytes(data, size))});
  const compile::Result r = compile::Compile(std::move(sources));
  FUZZ_CHECK(r.Files == 1);

  const diag::Diagnostic* prev = nullptr;
  for (const diag::Diagnostic& d : r.Diagnostics) {
    FUZZ_CHECK(d.File == "fuzz.qvl");
    FUZZ_CHECK(d.Line >= 1 && d.Col >= 1);
    FUZZ_CHECK(d.Code.size() > 2 && (d.Code.starts_with("E_") || d.Code.starts_with("W_") ||
                                     d.Code.starts_with("I_")));
    FUZZ_CHECK(!d.Message.empty());
    if (prev != nullptr)
      FUZZ_CHECK(std::tie(prev->File, prev->Line, prev->Col, prev->Code, prev->Message) <=
                 std::tie(d.File, d.Line, d.Col, d.Code, d.Message));
    prev = &d;
  }

  std::ostringstream text;
  diag::WriteText(text, r.Diagnostics);
  CheckJson(diag::ToJson(r.Diagnostics));

  const compile::Summary s = compile::Describe(r);
  s.WriteText(text);
  CheckJson(s.ToJson());
  CheckJson(compile::ToJson(compile::Modules(r)));
  CheckJson(compile::ToJson(compile::ProfileSummaries(r)));
  return 0;
}
