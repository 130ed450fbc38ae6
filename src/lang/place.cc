/*
 * Finds where a cursor stands in a source: its line, the nodes around it, the schema elements they
 * match and the token it touches. Locate parses the text it is given, while the lookups search an
 * already compiled result by file name and line number, so both must come from the same text for
 * their lines to agree. From a place, the path goes through its outermost node to the document,
 * then to the entry on the line, and then by column to the reference or item named there.
 */
#include "lang/place.h"

#include <algorithm>

#include "base/utf8.h"
#include "lang/lines.h"

namespace quarvel::lang {

namespace {

// The last node of level that starts on or before line, or null.
const syntax::Node* LastUpTo(base::Span<syntax::Node* const> level, int line) {
  // The search needs the level sorted by line. It finds the first node that starts after line, and
  // the one before it is the answer.
  auto it = std::upper_bound(level.begin(), level.end(), line,
                             [](int l, const syntax::Node* n) { return l < n->Pos.Line; });
  return it == level.begin() ? nullptr : *(it - 1);
}

// A top node is looked up as a kind. Under a list the only possible element is its item, and
// elsewhere it is a child of parent; an unknown key or parent gives null.
const schema::Element* ElementOf(const compile::Result& r, const schema::Element* parent,
                                 const syntax::Node& n, bool top) {
  if (top) return r.Registry.Kind(n.Key.Text);
  if (!parent) return nullptr;
  if (parent->Shape == schema::Shape::kList)
    return parent->Item && parent->Item->MatchKey(n.Key) ? parent->Item : nullptr;
  return parent->Child(n.Key.Text);
}

}  // namespace

const schema::Element* Place::Parent() const {
  // When a node starts on the cursor's line it is the last of the chain and not its own parent.
  // With three nodes and OnLine set, the parent is Elements[1]. Elements may be shorter than the
  // chain, hence the size check.
  const std::size_t parents = OnLine ? Chain.size() - 1 : Chain.size();
  return parents > 0 && Elements.size() >= parents ? Elements[parents - 1] : nullptr;
}

Place Locate(const compile::Result& r, std::string name, std::string_view text, std::size_t at) {
  Place out;
  out.Name = std::move(name);
  out.Parsed = syntax::Parse(out.Name, text);
  const SourceLines lines(text);
  at = std::min(at, text.size());
  const LineCol lc = lines.At(at);
  out.Line = lc.Line;
  out.LineText = lines.Line(lc.Line);
  out.LineStart = lines.Start(lc.Line);
  const std::size_t within = at < out.LineStart ? 0 : std::min(at - out.LineStart, out.LineText.size());
  out.Cursor = within;
  out.Col = static_cast<int>(base::CountChars(out.LineText.substr(0, within))) + 1;

  std::size_t indent = 0;
  while (indent < out.LineText.size() && out.LineText[indent] == ' ') ++indent;
  if (indent == out.LineText.size()) indent = std::min(indent, within);  // a blank line: where the cursor is
  out.Indent = static_cast<int>(indent);

  base::Span<syntax::Node* const> level = out.Parsed.File.Nodes;
  for (;;) {
    const syntax::Node* n = LastUpTo(level, out.Line);
    if (!n) break;
    if (n->Pos.Line == out.Line) {
      out.Chain.push_back(n);
      out.OnLine = true;
      break;
    }
    // Columns count from 1 and indents from 0. With the cursor's line indented by 4, a node at
    // column 3 encloses it (2 < 4), but one at column 5 is a sibling (4 >= 4).
    if (n->Pos.Col - 1 >= out.Indent) break;  // the cursor's line does not nest under it
    out.Chain.push_back(n);
    level = n->Children;
  }
  const schema::Element* el = nullptr;
  for (std::size_t i = 0; i < out.Chain.size(); ++i) {
    el = ElementOf(r, el, *out.Chain[i], i == 0);
    // Stopping at the first unknown key keeps Elements[i] the element of Chain[i].
    if (!el) break;
    out.Elements.push_back(el);
  }

  // Starting at column Indent + 1 gives the tokens the same columns as the parsed nodes, which
  // RefsOf and ItemNamed compare.
  syntax::Tokenize(out.LineText.substr(indent), out.Name, out.Line, out.Indent + 1, out.Tokens, out.Arena);
  for (std::size_t i = 0; i < out.Tokens.size(); ++i) {
    const std::size_t start = static_cast<std::size_t>(out.Tokens[i].Src - out.LineText.data());
    const std::size_t end = start + out.Tokens[i].Len;
    // The comparison is strict, so a cursor right after a token still touches it. For a token at
    // bytes 4 to 12, cursor 12 is on it; cursor 13 is past it and counts it in Before.
    if (end < within) {
      out.Before = static_cast<int>(i) + 1;
      continue;
    }
    if (start <= within) {
      out.Token = static_cast<int>(i);
      out.TokenStart = start;
      out.TokenEnd = end;
    }
    break;
  }
  return out;
}

const doc::Document* DocAt(const compile::Result& r, std::string_view name, int line) {
  for (const doc::Document& d : r.Set.Docs)
    if (d.Pos.Line == line && d.File == name) return &d;
  return nullptr;
}

const doc::Entry* EntryAt(const doc::Document& d, int line) {
  std::vector<const doc::Entry*> stack{&d.Root};
  while (!stack.empty()) {
    const doc::Entry* e = stack.back();
    stack.pop_back();
    if (e->Pos.Line == line) return e;
    // Children stand in line order: only the last one starting at or
    // before line can hold it.
    const doc::Entry* in = nullptr;
    for (const doc::Entry& c : e->Children())
      if (c.Pos.Line <= line) in = &c;
    if (in) stack.push_back(in);
  }
  return nullptr;
}

std::vector<LineRef> RefsOf(const doc::Entry& e, const std::vector<syntax::Value>& tokens) {
  std::vector<LineRef> out;
  auto add = [&](const doc::Val& v) {
    const doc::Ref* ref = v.Ref();
    // The tokens cover one line only, so a reference placed on another line cannot be matched by
    // column.
    if (!ref || ref->Pos.Line != e.Pos.Line) return;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      if (tokens[i].Pos.Col != ref->Pos.Col) continue;
      const int count = (ref->Kind().empty() ? 0 : 2) + 2 * static_cast<int>(ref->Parts.size());
      out.push_back(LineRef{ref, static_cast<int>(i), count});
      return;
    }
  };
  for (const doc::Val& v : e.Values()) add(v);
  for (const doc::Val& v : e.Args()) add(v);
  for (const doc::Val& v : e.Options()) add(v);
  return out;
}

std::optional<Cited> RefUnder(const compile::Result& r, const Place& p) {
  // Token 0 is the line's key, which is never part of a reference.
  if (p.Token < 1 || !p.OnLine || p.Chain.empty()) return std::nullopt;
  const doc::Document* d = DocAt(r, p.Name, p.Chain.front()->Pos.Line);
  if (!d) return std::nullopt;
  const doc::Entry* e = EntryAt(*d, p.Line);
  if (!e) return std::nullopt;
  for (const LineRef& lr : RefsOf(*e, p.Tokens)) {
    if (p.Token < lr.First || p.Token >= lr.First + lr.Count) continue;
    return Cited{d, lr.Ref, lr.First, r.Set.Resolve(d, *lr.Ref)};
  }
  return std::nullopt;
}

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
      // The value must start at the column of the token under the cursor, so the option's own name
      // does not match, only the id after it.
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

std::string Lang(const compile::Result& r, const Place& p) {
  if (p.Chain.empty()) return "en";
  const doc::Document* d = DocAt(r, p.Name, p.Chain.front()->Pos.Line);
  return d ? std::string(d->Lang()) : "en";
}

}  // namespace quarvel::lang
