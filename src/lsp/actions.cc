#include "lsp/features.h"
#include "lsp/params.h"

namespace quarvel::lsp {

using base::Json;

// A finding's quick fix is the exact edit its record carries, published in
// its data as {"edit": {"range", "newText"}}: the client hands it back.
Json Actions(const View& v, const std::string& name, const std::string& uri, const Json& params) {
  Json out = Json::array();
  const std::string* text = v.W.Text(name);
  const Json* context = Member(params, "context");
  const Json* diags = context ? Member(*context, "diagnostics") : nullptr;
  if (!text || !diags || !diags->is_array()) return out;
  const Lines lines(*text);
  for (const Json& d : *diags) {
    const Json* data = Member(d, "data");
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
