/*
 * Turns the documents compiled from one source into a tree of named spans. OutlineOf finds the
 * source's text and makes one builder for it; the builder then walks each document's entries and
 * adds an outline node for those it shows. Entries hold only a line and a column, so the builder
 * reads the text again to learn where a token or a subtree ends.
 */
#include "lang/outline.h"

#include <algorithm>

#include "lang/lines.h"

namespace quarvel::lang {

namespace {

// The last line of an entry's subtree.
int LastLine(const doc::Entry& e) {
  // Follows just the last child at each level, so the stack never holds more than one entry. This
  // relies on children standing in line order.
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
  builder(std::string_view file, std::string_view text) : file_(file), text_(text), lines_(text) {}

  Outline Entry(std::string name, std::string detail, Outline::Sort of, const doc::Entry& e) {
    Outline o{name.empty() ? std::string("(unnamed)") : std::move(name), std::move(detail), of, {}, {}, {}};
    const std::size_t at = lines_.Offset(e.Pos.Line, e.Pos.Col);
    std::vector<syntax::Value> vals;
    base::Arena arena(256);
    const std::string_view l = lines_.Line(e.Pos.Line);
    const std::size_t within = at - lines_.Start(e.Pos.Line);
    // Tokenizing starts at the entry's own column, so the first token is its key. The min keeps
    // substr within the line.
    syntax::Tokenize(l.substr(std::min(within, l.size())), "", e.Pos.Line, e.Pos.Col, vals, arena);
    // No token there: to the line's end.
    const std::size_t end = !vals.empty() && vals.front().Pos.Col == e.Pos.Col ? at + vals.front().Len
                                                                               : lines_.Start(e.Pos.Line) + l.size();
    o.Token = Span{file_, at, end};
    const int last = std::max(1, LastLine(e));
    o.Whole = Span{file_, lines_.Start(e.Pos.Line), std::max(end, lines_.Start(last) + lines_.Line(last).size())};
    return o;
  }

  // The lists, parts and items under e, appended to out.
  void Children(const doc::Entry& e, std::vector<Outline>& out) {
    for (const doc::Entry& c : e.Children()) {
      switch (c.El->Shape) {
        case schema::Shape::kPart: {
          Outline o = Entry(c.El->Name + " " + std::string(c.Key()), "", Outline::Sort::kPart, c);
          Children(c, o.Children);
          out.push_back(std::move(o));
          break;
        }
        case schema::Shape::kList: {
          Outline o = Entry(c.El->Name, "", Outline::Sort::kList, c);
          Children(c, o.Children);
          out.push_back(std::move(o));
          break;
        }
        case schema::Shape::kItem: {
          std::string name(c.Key());
          if (auto id = c.ArgByRole("id")) name += " " + std::string(id->second->Text());
          out.push_back(Entry(std::move(name), "", Outline::Sort::kItem, c));
          break;
        }
        // A block gets no node: its children go into the same list, at the level where the block
        // stands.
        case schema::Shape::kBlock: Children(c, out); break;
        default: break;
      }
    }
  }

 private:
  std::string_view file_, text_;
  SourceLines lines_;
};

}  // namespace

std::vector<Outline> OutlineOf(const compile::Result& r, std::string_view name) {
  std::vector<Outline> out;
  const compile::Source* src = nullptr;
  for (const compile::Source& s : r.Sources)
    if (s.Name == name) src = &s;
  if (!src) return out;
  builder b(src->Name, src->Content);
  for (const doc::Document& d : r.Set.Docs) {
    if (d.File != name) continue;
    Outline o = b.Entry(std::string(d.ID), std::string(d.Title()), Outline::Sort::kDocument, d.Root);
    b.Children(d.Root, o.Children);
    out.push_back(std::move(o));
  }
  return out;
}

}  // namespace quarvel::lang
