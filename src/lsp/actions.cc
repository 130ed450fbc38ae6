#include "lang/place.h"
#include "lang/query.h"
#include "lsp/features.h"
#include "lsp/params.h"

namespace quarvel::lsp {

using base::Json;

namespace {

// A missing part's quick fixes name at most this many of the parts there.
constexpr std::size_t kMaxChoices = 20;

// The line a missing-line hint offers to write, "add the X line (or: X
// unresolved)": "X unresolved"; "" for any other hint.
std::string_view Offered(std::string_view fix) {
  constexpr std::string_view kOr = " (or: ";
  const std::size_t at = fix.rfind(kOr);
  if (!fix.starts_with("add the ") || at == std::string_view::npos || !fix.ends_with(" unresolved)")) return {};
  return fix.substr(at + kOr.size(), fix.size() - at - kOr.size() - 1);
}

// The edit that writes line under the line at protocol line l of text: at
// the start of the next line, indented as the lines nested there are (or
// two spaces deeper than line l when none is).
Json InsertUnder(const Lines& lines, std::string_view text, std::int64_t l, std::string_view line, Encoding e) {
  auto indent = [](std::string_view s) {
    std::size_t n = 0;
    while (n < s.size() && s[n] == ' ') ++n;
    return n;
  };
  const auto i = static_cast<std::size_t>(std::max<std::int64_t>(l, 0));
  const std::size_t own = indent(lines.Line(i));
  std::size_t under = own + 2;
  for (std::size_t k = i + 1; k < lines.Count(); ++k) {
    const std::string_view next = lines.Line(k);
    if (indent(next) == next.size()) continue;  // blank
    if (indent(next) > own && next[indent(next)] != '#') under = indent(next);
    break;
  }
  std::string with(under, ' ');
  with += line;
  Position at;
  if (i + 1 < lines.Count()) {
    at = Position{static_cast<std::int64_t>(i + 1), 0};
    with += '\n';
  } else {
    at = lines.At(text.size(), e);  // the last line: after it
    with.insert(0, "\n");
  }
  Json edit = Json::object();
  edit["range"] = ToJson(Range{at, at});
  edit["newText"] = std::move(with);
  return edit;
}

}  // namespace

// A finding's quick fix is the exact edit its record carries, published in
// its data as {"edit": {"range", "newText"}}: the client hands it back. A
// missing line whose kind allows it to stay unresolved gets one more: the
// line written with unresolved.
Json Actions(const View& v, const std::string& name, const std::string& uri, const Json& params) {
  Json out = Json::array();
  const std::string* text = v.W.Text(name);
  const Json* context = Member(params, "context");
  const Json* diags = context ? Member(*context, "diagnostics") : nullptr;
  if (!text || !diags || !diags->is_array()) return out;
  const Lines lines = v.LinesOf(name);
  for (const Json& d : *diags) {
    const Json* data = Member(d, "data");
    const std::string* hint = data ? Text(Member(*data, "fix")) : nullptr;
    const auto top = PositionOf(At(d, {"range", "start"}));
    // A cited part the document lacks: the parts it has there.
    if (const std::string* code = Text(Member(d, "code")); code && *code == "E_REF_PART" && top) {
      const lang::Place place = lang::Locate(v.R, name, *text, lines.Offset(*top, v.Enc));
      std::size_t shown = 0;
      for (const auto& [e, part] : lang::PartChoices(v.R, place)) {
        if (++shown > kMaxChoices) break;
        Json edit = Json::object();
        edit["range"] = ToJson(Range{lines.At(e.At.Begin, v.Enc), lines.At(e.At.End, v.Enc)});
        edit["newText"] = e.Text;
        Json changes = Json::object();
        changes[uri] = Json::array({std::move(edit)});
        Json we = Json::object();
        we["changes"] = std::move(changes);
        Json a = Json::object();
        a["title"] = "Cite " + part;
        a["kind"] = "quickfix";
        a["diagnostics"] = Json::array({d});
        a["edit"] = std::move(we);
        out.push_back(std::move(a));
      }
      continue;
    }
    if (const std::string_view line = hint ? Offered(*hint) : std::string_view(); !line.empty() && top) {
      Json changes = Json::object();
      changes[uri] = Json::array({InsertUnder(lines, *text, top->Line, line, v.Enc)});
      Json we = Json::object();
      we["changes"] = std::move(changes);
      Json a = Json::object();
      a["title"] = "Add " + std::string(line);
      a["kind"] = "quickfix";
      a["diagnostics"] = Json::array({d});
      a["edit"] = std::move(we);
      out.push_back(std::move(a));
      continue;
    }
    const Json* edit = data ? Member(*data, "edit") : nullptr;
    const Json* range = edit ? Member(*edit, "range") : nullptr;
    const Json* with = edit ? Member(*edit, "newText") : nullptr;
    if (!range || !with || !with->is_string()) continue;
    auto start = PositionOf(Member(*range, "start"));
    auto end = PositionOf(Member(*range, "end"));
    if (!start || !end) continue;
    // Clamped to the text as it stands now, which the edit must still fit.
    const std::size_t from = lines.Offset(*start, v.Enc);
    const std::size_t to = std::max(from, lines.Offset(*end, v.Enc));
    const std::string& replacement = with->get_ref<const std::string&>();
    if (text->compare(from, to - from, replacement) == 0) continue;
    Json e = Json::object();
    e["range"] = ToJson(Range{lines.At(from, v.Enc), lines.At(to, v.Enc)});
    e["newText"] = replacement;
    Json changes = Json::object();
    changes[uri] = Json::array({std::move(e)});
    Json we = Json::object();
    we["changes"] = std::move(changes);
    Json a = Json::object();
    a["title"] = "Replace with " + replacement;
    a["kind"] = "quickfix";
    a["diagnostics"] = Json::array({d});
    a["isPreferred"] = true;
    a["edit"] = std::move(we);
    out.push_back(std::move(a));
  }
  return out;
}

}  // namespace quarvel::lsp
