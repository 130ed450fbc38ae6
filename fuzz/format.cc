// The formatter on any bytes: it never fails. A source with syntax errors
// gives exactly the parser's errors and no text; one that parses keeps its
// tree and comments, formats in one step, and check finds the same in both
// texts apart from line and column.
#include <cctype>

#include "compile/compile.h"
#include "format/format.h"
#include "fuzz.h"

using namespace quarvel;

namespace {

// "a.qvl:12:3" becomes "a.qvl:L:C" and "on line 12" "on line L": messages
// may name a place.
std::string Unplaced(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    auto digits = [&](std::size_t at) {
      std::size_t j = at;
      while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
      return j;
    };
    constexpr std::string_view kOnLine = " on line ";
    if (std::string_view(s).substr(i).starts_with(kOnLine) && digits(i + kOnLine.size()) > i + kOnLine.size()) {
      out += " on line L";
      i = digits(i + kOnLine.size());
      continue;
    }
    if (s[i] == ':') {
      std::size_t a = digits(i + 1);
      if (a > i + 1 && a < s.size() && s[a] == ':') {
        std::size_t b = digits(a + 1);
        if (b > a + 1) {
          out += ":L:C";
          i = b;
          continue;
        }
      }
    }
    out += s[i++];
  }
  return out;
}

std::vector<std::string> Findings(std::string_view bytes) {
  std::vector<compile::Source> sources;
  sources.push_back({"fuzz.qvl", std::string(bytes)});
  std::vector<std::string> out;
  for (const diag::Diagnostic& d : compile::Compile(std::move(sources)).Diagnostics)
    out.push_back(d.Code + " " + Unplaced(d.Message) + " | " + Unplaced(d.Fix));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = FuzzBytes(data, size);
  const format::Result r = format::Format(bytes, "fuzz.qvl");
  const syntax::Parsed p = syntax::Parse("fuzz.qvl", bytes);
  FUZZ_CHECK(r.Errors.size() == p.Errors.size());
  for (std::size_t i = 0; i < r.Errors.size(); ++i)
    FUZZ_CHECK(r.Errors[i].Pos.Line == p.Errors[i].Pos.Line && r.Errors[i].Pos.Col == p.Errors[i].Pos.Col &&
               r.Errors[i].Msg == p.Errors[i].Msg);
  if (!r.Errors.empty()) {
    FUZZ_CHECK(r.Text.empty());
    return 0;
  }
  FUZZ_CHECK(r.Text.empty() || r.Text.back() == '\n');
  FUZZ_CHECK(r.Text.find('\r') == std::string::npos || r.Text.find("\r\n") == std::string::npos);
  if (const auto broken = format::Verify(bytes)) {
    std::fprintf(stderr, "%s\n", broken->c_str());
    FUZZ_CHECK(!broken);
  }
  FUZZ_CHECK(Findings(bytes) == Findings(r.Text));
  return 0;
}
