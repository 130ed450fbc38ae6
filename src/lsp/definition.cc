#include "lsp/context.h"
#include "lsp/features.h"

namespace quarvel::lsp {

using base::Json;

namespace {

Json Location(const View& v, std::string_view file, int line, int col) {
  Json l = Json::object();
  l["uri"] = v.W.URI(file);
  l["range"] = ToJson(v.TokenAt(file, line, col));
  return l;
}

// The item that a value naming one by id (an arg or option declared with
// refers) stands for at the token, or null.
const doc::Entry* ItemNamed(const compile::Result& r, const Place& place) {
  if (place.Token < 1 || place.Chain.empty()) return nullptr;
  const doc::Document* d = DocAt(r, place.Name, place.Chain.front()->Pos.Line);
  const doc::Entry* e = d ? EntryAt(*d, place.Line) : nullptr;
  if (!e) return nullptr;
  const int col = place.Tokens[static_cast<std::size_t>(place.Token)].Pos.Col;
  for (bool args : {true, false}) {
    const doc::ValMap held = args ? e->Args() : e->Options();
    const doc::ValMap* m = &held;
    const auto& decls = args ? e->El->Args : e->El->Options;
    for (const schema::Arg* a : decls) {
      if (a->Refers.empty()) continue;
      auto it = m->find(a->Name);
      if (it == m->end() || it->Unresolved || it->Pos.Col != col) continue;
      for (const doc::Entry& list : d->Root.Children()) {
        if (list.El->Name != a->Refers) continue;
        const schema::Arg* id = schema::ItemID(list.El);
        if (!id) return nullptr;
        for (const doc::Entry& item : list.Children())
          if (auto v = item.Args().find(id->Name); v != item.Args().end() && v->Text() == it->Text())
            return &item;
      }
    }
  }
  return nullptr;
}

}  // namespace

Json Definition(const View& v, const std::string& name, Position p) {
  const std::string* text = v.W.Text(name);
  if (!text) return nullptr;
  const Place place = Locate(v.R, name, *text, p, v.Enc);
  if (place.Token < 0) return nullptr;
  if (auto cited = RefUnder(v.R, place)) {
    const doc::Document* t = cited->Res.Target;
    if (!t) return nullptr;
    // The kind word and the id stand for the document; a part's name and
    // label for that part.
    const int first = cited->Ref->Kind().empty() ? 0 : 2;
    const int word = place.Token - cited->First;
    const auto part = static_cast<std::size_t>(word - first) / 2;
    if (word >= first && part < cited->Res.Path.size()) {
      const doc::Entry* e = cited->Res.Path[part];
      return Location(v, t->Pos.File(), e->Pos.Line, e->Pos.Col);
    }
    return Location(v, t->Pos.File(), t->Pos.Line, t->Pos.Col);
  }
  // An item named by its id: the item's line.
  if (const doc::Entry* item = ItemNamed(v.R, place)) return Location(v, name, item->Pos.Line, item->Pos.Col);
  // A kind keyword: its declaration, when a module file of the workspace
  // holds it (built-in kinds have none to show).
  if (place.Token == 0 && place.OnLine && place.Chain.size() == 1) {
    const schema::Element* kind = v.R.Registry.Kind(place.Chain.front()->Key.Text);
    if (!kind || !v.Text(kind->Pos.File)) return nullptr;
    return Location(v, kind->Pos.File, kind->Pos.Line, kind->Pos.Col);
  }
  return nullptr;
}

}  // namespace quarvel::lsp
