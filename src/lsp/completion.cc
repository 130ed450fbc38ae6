#include <set>

#include "base/quote.h"
#include "lsp/context.h"
#include "lsp/token.h"
#include "lsp/features.h"

namespace quarvel::lsp {

using base::Json;

namespace {

// CompletionItemKind values.
constexpr int kField = 5;
constexpr int kClass = 7;
constexpr int kModule = 9;
constexpr int kProperty = 10;
constexpr int kKeyword = 14;
constexpr int kReference = 18;
constexpr int kEnumMember = 20;

int KindOf(schema::Shape s) {
  switch (s) {
    case schema::Shape::kField: return kField;
    case schema::Shape::kKind: return kClass;
    case schema::Shape::kItem: return kProperty;
    default: return kModule;
  }
}

class items {
 public:
  items(const Place& p, Encoding e) {
    // What the items replace: the word under the cursor, or nothing.
    const std::string_view line = p.LineText;
    std::size_t from = 0, to = 0;
    const std::size_t cursor = ByteOfCursor(p);
    if (p.Token >= 0) {
      from = p.TokenStart;
      to = p.TokenEnd;
    } else {
      from = to = cursor;
    }
    const auto l = static_cast<std::int64_t>(p.Line - 1);
    range_ = Range{Position{l, UnitsOf(line.substr(0, from), e)}, Position{l, UnitsOf(line.substr(0, to), e)}};
  }

  void Add(std::string label, int kind, std::string detail, std::string insert = "") {
    if (!seen_.insert(label).second) return;
    Json it = Json::object();
    it["label"] = label;
    it["kind"] = kind;
    if (!detail.empty()) it["detail"] = std::move(detail);
    Json edit = Json::object();
    edit["range"] = ToJson(range_);
    edit["newText"] = insert.empty() ? label : std::move(insert);
    it["textEdit"] = std::move(edit);
    list_.push_back(std::move(it));
  }

  Json Take() {
    Json r = Json::object();
    r["isIncomplete"] = false;
    r["items"] = std::move(list_);
    return r;
  }

 private:
  static std::size_t ByteOfCursor(const Place& p) { return ByteOfChar(p.LineText, p.Col); }

  Range range_;
  Json list_ = Json::array();
  std::set<std::string> seen_;
};

void Keys(const View& v, const Place& p, const std::string& lang, items& out) {
  const bool top = p.OnLine ? p.Chain.size() == 1 : p.Chain.empty();
  if (top) {
    for (const std::string& k : v.R.Registry.KindNames()) {
      const schema::Element* kind = v.R.Registry.Kind(k);
      out.Add(k, kClass, kind ? kind->Label(lang) : "");
    }
    return;
  }
  const schema::Element* parent = p.Parent();
  if (!parent) return;
  if (parent->Shape == schema::Shape::kList) {
    const schema::Element* item = parent->Item;
    if (item && item->Key != "any" && item->Key != "number") out.Add(item->Key, kProperty, item->Label(lang));
    return;
  }
  for (const schema::Element* c : parent->Children) out.Add(c->Name, KindOf(c->Shape), c->Label(lang));
}

void Values(const View& v, const Place& p, const std::string& lang, items& out) {
  const std::size_t at = static_cast<std::size_t>(p.Token >= 0 ? p.Token : p.Before);  // the value being written
  if (at == 0 || at > p.Tokens.size()) return;
  const syntax::Value& prev = p.Tokens[at - 1];
  // After a reference's kind word: the ids of the documents of that kind.
  if (at >= 2 && prev.Kind == syntax::Kind::kIdent) {
    if (const schema::Element* kind = v.R.Registry.Kind(prev.Text)) {
      for (const doc::Document& d : v.R.Set.Docs)
        if (d.Kind == kind && !d.ID.empty()) out.Add(std::string(d.ID), kReference, std::string(d.Title()), base::Quote(d.ID));
      return;
    }
  }
  const schema::Element* el = p.Element();
  const schema::Arg* arg = nullptr;
  if (el) {
    if (el->Value) {
      arg = el->Value;
    } else if (prev.Kind == syntax::Kind::kIdent && at >= 2 && el->Option(prev.Text)) {
      arg = el->Option(prev.Text);
    } else if (at - 1 < el->Args.size()) {
      arg = el->Args[at - 1];
    }
  }
  if (arg && arg->Type == "enum")
    for (const schema::EnumValue& ev : arg->Values) out.Add(ev.Name, kEnumMember, std::string(ev.Labels.Get(lang)));
  if (arg && arg->Type == "ref" && !arg->Target.empty()) out.Add(arg->Target, kClass, "");
  out.Add("unresolved", kKeyword, "a value still to confirm");
  // The options that a line or item may still take.
  if (el && !el->Value && at > el->Args.size())
    for (const schema::Arg* o : el->Options) out.Add(o->Name, kProperty, std::string(o->Labels.Get(lang)));
}

}  // namespace

Json Completion(const View& v, const std::string& name, Position p) {
  const std::string* text = v.W.Text(name);
  if (!text) return Json::array();
  const Place place = Locate(v.R, name, *text, p, v.Enc);
  const std::string lang = Lang(v.R, place);
  items out(place, v.Enc);
  // Inside a comment or a quoted text being written nothing is offered.
  const bool key = place.Token == 0 || (place.Token < 0 && place.Before == 0);
  if (key && (place.Tokens.empty() || place.Tokens.front().Kind == syntax::Kind::kIdent)) {
    Keys(v, place, lang, out);
  } else if (!key) {
    Values(v, place, lang, out);
  }
  return out.Take();
}

}  // namespace quarvel::lsp
