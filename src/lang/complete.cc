#include "lang/complete.h"

#include <deque>
#include <set>

#include "base/quote.h"

namespace quarvel::lang {

namespace {

using Sort = Candidate::Sort;

Sort SortOf(schema::Shape s) {
  switch (s) {
    case schema::Shape::kField: return Sort::kField;
    case schema::Shape::kKind: return Sort::kKind;
    case schema::Shape::kItem: return Sort::kItem;
    default: return Sort::kBlock;
  }
}

class items {
 public:
  explicit items(std::vector<Candidate>& out) : out_(out) {}
  void Add(std::string label, Sort of, std::string detail, std::string insert = "") {
    if (!seen_.insert(label).second) return;
    out_.push_back(Candidate{std::move(label), of, std::move(detail), std::move(insert)});
  }

 private:
  std::vector<Candidate>& out_;
  std::set<std::string> seen_;
};

void Keys(const compile::Result& r, const Place& p, const std::string& lang, items& out) {
  const bool top = p.OnLine ? p.Chain.size() == 1 : p.Chain.empty();
  if (top) {
    for (const std::string& k : r.Registry.KindNames()) {
      const schema::Element* kind = r.Registry.Kind(k);
      out.Add(k, Sort::kKind, kind ? kind->Label(lang) : "");
    }
    return;
  }
  const schema::Element* parent = p.Parent();
  if (!parent) return;
  if (parent->Shape == schema::Shape::kList) {
    const schema::Element* item = parent->Item;
    if (item && item->Key != "any" && item->Key != "number") out.Add(item->Key, Sort::kItem, item->Label(lang));
    return;
  }
  for (const schema::Element* c : parent->Children) out.Add(c->Name, SortOf(c->Shape), c->Label(lang));
}

bool IsLabel(const syntax::Value& v) { return v.Kind == syntax::Kind::kNumber || v.Kind == syntax::Kind::kIdent; }

// The labels of the parts named tokens[at-1] that the reference being
// written before at reaches: the parts of that name under the parts it
// names so far, in the document it names or, for a relative reference, in
// the citing document's default.
void PartLabels(const compile::Result& r, const Place& p, std::size_t at, items& out) {
  const std::string_view part = p.Tokens[at - 1].Text;
  std::deque<std::size_t> pairs;  // indexes of the part names before it
  std::size_t j = at - 1;          // the first token of the reference so far
  while (j >= 2 && p.Tokens[j - 2].Kind == syntax::Kind::kIdent && r.Registry.IsPartName(p.Tokens[j - 2].Text) &&
         IsLabel(p.Tokens[j - 1])) {
    j -= 2;
    pairs.push_front(j);
  }
  const doc::Document* target = nullptr;
  if (j >= 2 && p.Tokens[j - 1].Kind == syntax::Kind::kString && p.Tokens[j - 2].Kind == syntax::Kind::kIdent &&
      r.Registry.Kind(p.Tokens[j - 2].Text)) {
    target = r.Set.Doc(p.Tokens[j - 1].Text);
  } else if (!p.Chain.empty()) {
    if (const doc::Document* d = DocAt(r, p.Name, p.Chain.front()->Pos.Line)) target = r.Set.Doc(r.Set.DefaultID(*d));
  }
  if (!target) return;
  const doc::Entry* e = &target->Root;
  for (std::size_t k : pairs) {
    const doc::Entry* next = nullptr;
    for (const doc::Entry& c : e->Children())
      if (c.El->Shape == schema::Shape::kPart && c.El->Name == p.Tokens[k].Text && c.Key() == p.Tokens[k + 1].Text) {
        next = &c;
        break;
      }
    if (!next) return;
    e = next;
  }
  for (const doc::Entry& c : e->Children()) {
    if (c.El->Shape != schema::Shape::kPart || c.El->Name != part || c.Key().empty()) continue;
    std::string detail;
    if (const doc::Entry* sum = c.FieldByRole("text"))
      if (const doc::Val* v = sum->Value(); v && !v->Unresolved) detail = std::string(v->Text());
    out.Add(std::string(c.Key()), Sort::kPart, std::move(detail));
  }
}

// The ids of the items of the list that arg names (declared with refers) in
// the place's document.
void ItemIDs(const compile::Result& r, const Place& p, const schema::Arg& arg, items& out) {
  if (p.Chain.empty()) return;
  const doc::Document* d = DocAt(r, p.Name, p.Chain.front()->Pos.Line);
  if (!d) return;
  for (const doc::Entry& list : d->Root.Children()) {
    if (list.El->Name != arg.Refers) continue;
    const schema::Arg* id = schema::ItemID(list.El);
    if (!id) return;
    for (const doc::Entry& item : list.Children()) {
      auto v = item.Args().find(id->Name);
      if (v == item.Args().end() || v->Unresolved || v->Text().empty()) continue;
      std::string detail;
      for (const doc::Val& other : item.Args())
        if (&other != &*v && other.Type == "text" && !other.Unresolved) {
          detail = std::string(other.Text());
          break;
        }
      const std::string text(v->Text());
      out.Add(text, Sort::kItemID, std::move(detail), id->Type == "text" ? base::Quote(text) : text);
    }
  }
}

void Values(const compile::Result& r, const Place& p, const std::string& lang, items& out) {
  const std::size_t at = static_cast<std::size_t>(p.Token >= 0 ? p.Token : p.Before);  // the value being written
  if (at == 0 || at > p.Tokens.size()) return;
  const syntax::Value& prev = p.Tokens[at - 1];
  const schema::Element* el = p.Element();
  // After a reference's kind word: the ids of the documents of that kind.
  if (at >= 2 && prev.Kind == syntax::Kind::kIdent) {
    if (const schema::Element* kind = r.Registry.Kind(prev.Text)) {
      for (const doc::Document& d : r.Set.Docs)
        if (d.Kind == kind && !d.ID.empty()) out.Add(std::string(d.ID), Sort::kReference, std::string(d.Title()), base::Quote(d.ID));
      return;
    }
    // After a part name in a reference: the labels the cited document has.
    if (r.Registry.IsPartName(prev.Text) && !(el && el->Option(prev.Text))) {
      PartLabels(r, p, at, out);
      return;
    }
  }
  const schema::Arg* arg = nullptr;
  bool option = false;  // the value of an option named just before
  if (el) {
    if (el->Value) {
      arg = el->Value;
    } else if (prev.Kind == syntax::Kind::kIdent && at >= 2 && el->Option(prev.Text)) {
      arg = el->Option(prev.Text);
      option = true;
    } else if (at - 1 < el->Args.size()) {
      arg = el->Args[at - 1];
    }
  }
  if (arg && !arg->Refers.empty()) ItemIDs(r, p, *arg, out);
  if (arg && arg->Type == "enum")
    for (const schema::EnumValue& ev : arg->Values) out.Add(ev.Name, Sort::kEnumValue, std::string(ev.Labels.Get(lang)));
  if (arg && arg->Type == "ref" && !arg->Target.empty()) out.Add(arg->Target, Sort::kKind, "");
  out.Add("unresolved", Sort::kKeyword, "a value still to confirm");
  // The options that a line or item may still take.
  if (el && !el->Value && !option && at > el->Args.size())
    for (const schema::Arg* o : el->Options) out.Add(o->Name, Sort::kOption, std::string(o->Labels.Get(lang)));
}

}  // namespace

Completions Complete(const compile::Result& r, const Place& p) {
  Completions c;
  const std::string_view line = p.LineText;
  const std::size_t cursor = p.Cursor;
  std::size_t from = cursor, to = cursor;
  bool prose = false;  // inside a quoted text with a blank before the cursor
  if (p.Token >= 0) {
    from = p.TokenStart;
    to = p.TokenEnd;
    const syntax::Value& t = p.Tokens[static_cast<std::size_t>(p.Token)];
    prose = t.Kind == syntax::Kind::kString && cursor > from && cursor < to &&
            line.substr(from, cursor - from).find(' ') != std::string_view::npos;
  } else {
    // A quoted text not yet closed: the tokens stop before its quote.
    const std::size_t last = p.Tokens.empty() ? static_cast<std::size_t>(p.Indent)
                                              : static_cast<std::size_t>(p.Tokens.back().Src - line.data()) + p.Tokens.back().Len;
    if (last < cursor) {
      const std::size_t q = line.substr(0, cursor).find('"', last);
      const std::size_t hash = line.substr(0, cursor).find('#', last);
      if (hash != std::string_view::npos && (q == std::string_view::npos || hash < q)) return c;  // a comment
      if (q != std::string_view::npos) {
        from = q;
        prose = line.substr(q, cursor - q).find(' ') != std::string_view::npos;
        while (to < line.size() && line[to] != ' ') ++to;
      }
    }
  }
  c.Begin = p.LineStart + from;
  c.End = p.LineStart + to;
  if (prose) return c;
  const std::string lang = Lang(r, p);
  items out(c.Items);
  const bool key = p.Token == 0 || (p.Token < 0 && p.Before == 0);
  if (key && (p.Tokens.empty() || p.Tokens.front().Kind == syntax::Kind::kIdent)) {
    Keys(r, p, lang, out);
  } else if (!key) {
    Values(r, p, lang, out);
  }
  return c;
}

}  // namespace quarvel::lang
