#include "lsp/features.h"
#include "lsp/params.h"

namespace quarvel::lsp {

using base::Json;

namespace {

// The text a fix hint says to write in place of the word it is about, given
// that word; "" when the hint names none. Two forms: `did you mean "x"?`
// (the word as a whole) and `did you mean CODE (Name)?` (a region code,
// which replaces the code's part of the word).
std::string Replacement(std::string_view fix, std::string_view word) {
  constexpr std::string_view kAsk = "did you mean ";
  if (!fix.starts_with(kAsk) || !fix.ends_with("?")) return "";
  fix.remove_prefix(kAsk.size());
  fix.remove_suffix(1);
  if (fix.size() >= 2 && fix.front() == '"' && fix.back() == '"') {
    std::string out;
    for (std::size_t i = 1; i + 1 < fix.size(); ++i) {
      if (fix[i] == '\\' && i + 2 < fix.size()) ++i;
      out += fix[i];
    }
    return out;
  }
  const std::size_t paren = fix.find(" (");
  if (paren == std::string_view::npos || paren == 0) return "";
  std::string code(fix.substr(0, paren));
  // The word's code is its country and region; a further "-…" stays.
  const std::size_t dash = word.find('-');
  const std::size_t second = dash == std::string_view::npos ? dash : word.find('-', dash + 1);
  if (second != std::string_view::npos) code += word.substr(second);
  return code;
}

}  // namespace

Json Actions(const View& v, const std::string& name, const std::string& uri, const Json& params) {
  Json out = Json::array();
  const std::string* text = v.W.Text(name);
  const Json* context = Member(params, "context");
  const Json* diags = context ? Member(*context, "diagnostics") : nullptr;
  if (!text || !diags || !diags->is_array()) return out;
  const Lines lines(*text);
  for (const Json& d : *diags) {
    const Json* data = Member(d, "data");
    const Json* fix = data ? Member(*data, "fix") : nullptr;
    const Json* range = Member(d, "range");
    if (!fix || !fix->is_string() || !range) continue;
    auto start = PositionOf(Member(*range, "start"));
    auto end = PositionOf(Member(*range, "end"));
    if (!start || !end) continue;
    const std::size_t from = lines.Offset(*start, v.Enc);
    const std::size_t to = std::max(from, lines.Offset(*end, v.Enc));
    const std::string word = text->substr(from, to - from);
    const std::string with = Replacement(fix->get_ref<const std::string&>(), word);
    if (with.empty() || with == word) continue;
    Json edit = Json::object();
    edit["range"] = ToJson(Range{lines.At(from, v.Enc), lines.At(to, v.Enc)});
    edit["newText"] = with;
    Json changes = Json::object();
    changes[uri] = Json::array({std::move(edit)});
    Json we = Json::object();
    we["changes"] = std::move(changes);
    Json a = Json::object();
    a["title"] = "Replace with " + with;
    a["kind"] = "quickfix";
    a["diagnostics"] = Json::array({d});
    a["isPreferred"] = true;
    a["edit"] = std::move(we);
    out.push_back(std::move(a));
  }
  return out;
}

}  // namespace quarvel::lsp
