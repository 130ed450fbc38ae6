#include <algorithm>

#include "lsp/features.h"

namespace quarvel::lsp {

using base::Json;

namespace {

// SymbolKind values.
constexpr int kClass = 5;
constexpr int kArray = 18;
constexpr int kStruct = 23;
constexpr int kField = 8;

// The last line of an entry's subtree.
int LastLine(const doc::Entry& e) {
  int last = e.Pos.Line;
  std::vector<const doc::Entry*> stack{&e};
  while (!stack.empty()) {
    const doc::Entry* x = stack.back();
    stack.pop_back();
    last = std::max(last, x->Pos.Line);
    if (!x->Children().empty()) stack.push_back(&x->Children().back());
  }
  return last;
}

class builder {
 public:
  builder(const View& v, std::string_view file) : v_(v), lines_(v.LinesOf(file)) {}

  Json Symbol(std::string name, std::string detail, int kind, const doc::Entry& e) {
    const Range sel = TokenRange(lines_, e.Pos.Line, e.Pos.Col, v_.Enc);
    const auto last = static_cast<std::size_t>(std::max(1, LastLine(e)) - 1);
    Range whole{Position{sel.Start.Line, 0}, lines_.At(lines_.Start(last) + lines_.Line(last).size(), v_.Enc)};
    if (whole.End.Line < sel.End.Line || (whole.End.Line == sel.End.Line && whole.End.Character < sel.End.Character))
      whole.End = sel.End;
    Json s = Json::object();
    s["name"] = name.empty() ? std::string("(unnamed)") : std::move(name);
    if (!detail.empty()) s["detail"] = std::move(detail);
    s["kind"] = kind;
    s["range"] = ToJson(whole);
    s["selectionRange"] = ToJson(sel);
    s["children"] = Json::array();
    return s;
  }

  // The lists, parts and items under e, appended to out; blocks and fields
  // are looked through.
  void Children(const doc::Entry& e, Json& out) {
    for (const doc::Entry& c : e.Children()) {
      switch (c.El->Shape) {
        case schema::Shape::kPart: {
          Json s = Symbol(c.El->Name + " " + std::string(c.Key()), "", kStruct, c);
          Children(c, s["children"]);
          out.push_back(std::move(s));
          break;
        }
        case schema::Shape::kList: {
          Json s = Symbol(c.El->Name, "", kArray, c);
          Children(c, s["children"]);
          out.push_back(std::move(s));
          break;
        }
        case schema::Shape::kItem: {
          std::string name(c.Key());
          if (auto id = c.ArgByRole("id")) name += " " + std::string(id->second->Text());
          out.push_back(Symbol(std::move(name), "", kField, c));
          break;
        }
        case schema::Shape::kBlock: Children(c, out); break;
        default: break;
      }
    }
  }

 private:
  const View& v_;
  Lines lines_;
};

}  // namespace

Json Symbols(const View& v, const std::string& name) {
  Json out = Json::array();
  if (!v.Text(name)) return out;
  builder b(v, name);
  for (const doc::Document& d : v.R.Set.Docs) {
    if (d.File != name) continue;
    Json s = b.Symbol(std::string(d.ID), std::string(d.Title()), kClass, d.Root);
    b.Children(d.Root, s["children"]);
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace quarvel::lsp
