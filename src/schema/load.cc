// The module loader: reads one top-level "module" node into the registry.
//
// Every problem becomes a diagnostic and reading goes on with the next line.
// A line dropped for its own form (a bad name, an unexpected key, a missing
// type, a bad item key) is dropped with everything nested under it unread; a
// line dropped after it was read (a list without item, a duplicate child, a
// duplicate arg, a duplicate kind) has already reported its nested lines.
//
// Only parts nest without bound (a part may hold parts), so kinds, blocks and
// parts are read with an explicit stack; everything else has a fixed depth.

#include <fmt/format.h>

#include <unordered_set>

#include "base/text.h"
#include "base/quote.h"
#include "diag/codes.h"
#include "schema/schema.h"

namespace quarvel::schema {

namespace {

using base::Join;

using syntax::Node;

using Words = std::span<const std::string_view>;

constexpr Words kNone{};
constexpr std::string_view kFieldMods[] = {"required", "recommended", "role", "target", "many"};
constexpr std::string_view kLineMods[] = {"required", "recommended", "many"};
constexpr std::string_view kListMods[] = {"required", "recommended", "numbered"};
constexpr std::string_view kArgMods[] = {"required", "recommended", "role", "target", "unique", "refers"};

constexpr std::string_view kKindKeys[] = {"field", "line", "block", "list", "part"};
constexpr std::string_view kBlockKeys[] = {"field"};
constexpr std::string_view kPartKeys[] = {"field", "part"};

bool Contains(Words words, std::string_view w) {
  for (std::string_view x : words)
    if (x == w) return true;
  return false;
}

// What the modifier words of one line set.
struct Mods {
  bool required = false;
  bool recommended = false;
  bool many = false;
  bool unique = false;
  bool numbered = false;
  std::string role, target, refers;
};

}  // namespace

class loader {
 public:
  loader(Registry& reg, diag::List& out) : reg(reg), out(out) {}

  void module(const Node& n, std::string_view file, bool builtin);

 private:
  Registry& reg;
  diag::List& out;
  std::string moduleID;

  // Each finding ends where the token it names does (a line's: its keyword);
  // one at a bare position gets its end from the compile.
  void report(const syntax::Pos& pos, std::string_view code, std::string msg, std::string fix = "") {
    out.push_back(diag::Diagnostic{std::string(pos.File), pos.Line, pos.Col, std::string(code),
                                   std::move(msg), std::move(fix)});
  }
  void report(const syntax::Value& tok, std::string_view code, std::string msg, std::string fix = "") {
    report(tok.Pos, code, std::move(msg), std::move(fix));
    out.back().EndLine = tok.Pos.Line;
    out.back().EndCol = syntax::EndCol(tok);
  }
  void report(const syntax::Node& n, std::string_view code, std::string msg, std::string fix = "") {
    report(n.Key, code, std::move(msg), std::move(fix));
  }
  // A declaration loaded before: at its position, without an end.
  template <typename Declared>
    requires requires(const Declared& d) { d.Pos.Line; }
  void report(const Declared& d, std::string_view code, std::string msg, std::string fix = "") {
    report(d.Pos, code, std::move(msg), std::move(fix));
  }
  template <typename At>
  void schemaError(const At& at, std::string msg, std::string fix = "") {
    report(at, diag::code::kSchema, std::move(msg), std::move(fix));
  }

  Element* newElement(Shape shape, std::string name, const syntax::Pos& pos) {
    Element& e = reg.elements.emplace_back();
    e.Name = std::move(name);
    e.Shape = shape;
    e.Module = moduleID;
    e.Pos = pos;
    return &e;
  }

  bool name(const Node& n, std::string& into);
  void labelLine(const Node& n, Labels& into);
  void modifiers(const Node& n, std::size_t from, Words allowed, Mods& m);
  const Element* kind(const Node& n);
  Element* open(const Node& n, Shape shape);
  Element* field(const Node& n);
  Element* line(const Node& n);
  Element* list(const Node& n);
  Element* item(const Node& n);
  Arg* declaration(const Node& n, Words allowed);
  void argsAndOptions(const Node& n, Element& el);
  void addChild(Element& parent, Element* child);
  void checkRefers(const Element& kind);
};

// The name that kind, field, line, block, list, part, arg, option and value
// lines take as their first value.
bool loader::name(const Node& n, std::string& into) {
  std::string_view key = n.Key.Text;
  if (n.Args.empty() || n.Args[0].Kind != syntax::Kind::kIdent) {
    schemaError(n, fmt::format("{} needs a name", key), fmt::format("write: {} my_name", key));
    return false;
  }
  const syntax::Value& v = n.Args[0];
  if (v.Text == "module" || v.Text == "unresolved") {
    schemaError(v, fmt::format("{} is reserved", base::Quote(v.Text)));
    return false;
  }
  into = v.Text;
  return true;
}

// label, notice and short: a language code and a quoted text. Lines nested
// under a label line mean nothing and are not read.
void loader::labelLine(const Node& n, Labels& into) {
  if (n.Args.size() != 2 || n.Args[0].Kind != syntax::Kind::kIdent ||
      n.Args[1].Kind != syntax::Kind::kString) {
    std::string_view key = n.Key.Text;
    schemaError(n, fmt::format("{} needs a language and a quoted text", key),
                fmt::format("write: {} es \"Texto\"", key));
    return;
  }
  into.Set(std::string(n.Args[0].Text), std::string(n.Args[1].Text));
}

// Reads the words from index from on as modifiers. The first bad word ends
// the reading; the words before it keep their effect.
void loader::modifiers(const Node& n, std::size_t from, Words allowed,
                       Mods& m) {
  std::span<const syntax::Value> w = n.Args;
  for (std::size_t i = from; i < w.size(); ++i) {
    const syntax::Value& v = w[i];
    if (v.Kind != syntax::Kind::kIdent || !Contains(allowed, v.Text)) {
      schemaError(v, fmt::format("unexpected {} in {}", base::Quote(v.Text), n.Key.Text),
                  "allowed here: " + Join(allowed));
      return;
    }
    std::string_view word = v.Text;
    if (word == "required") {
      m.required = true;
    } else if (word == "recommended") {
      m.recommended = true;
    } else if (word == "many") {
      m.many = true;
    } else if (word == "unique") {
      m.unique = true;
    } else if (word == "numbered") {
      m.numbered = true;
    } else {  // role, target, refers: take the next word
      if (i + 1 == w.size() || w[i + 1].Kind != syntax::Kind::kIdent) {
        schemaError(v, std::string(word) + " needs a name");
        return;
      }
      const syntax::Value& arg = w[++i];
      if (word == "role") {
        if (!Contains(Roles(), arg.Text))
          schemaError(arg, fmt::format("unknown role {}", base::Quote(arg.Text)),
                      "roles: " + Join(Roles()));
        m.role = arg.Text;  // kept all the same
      } else if (word == "target") {
        m.target = arg.Text;
      } else {
        m.refers = arg.Text;
      }
    }
  }
}

void loader::module(const Node& n, std::string_view file, bool builtin) {
  if (n.Args.size() != 1 || n.Args[0].Kind != syntax::Kind::kString) {
    schemaError(n, "module needs exactly one quoted id", "write: module \"my.module\"");
    return;
  }
  std::string_view id = n.Args[0].Text;
  if (const Module* taken = reg.moduleByID(id)) {
    report(n, diag::code::kSchemaDup,
           fmt::format("module {} is already loaded from {}", base::Quote(id), taken->File));
    return;
  }
  moduleID = id;
  Module m;
  m.ID = id;
  m.Builtin = builtin;
  m.File = std::string(file);
  m.Pos = n.Pos;
  for (const Node* c : n.Children) {
    std::string_view key = c->Key.Text;
    if (key == "title") {
      if (c->Args.size() == 1 && c->Args[0].Kind == syntax::Kind::kString) m.Title = c->Args[0].Text;
    } else if (key == "version") {
      if (c->Args.size() == 1) m.Version = c->Args[0].Text;
    } else if (key == "kind") {
      const Element* k = kind(*c);
      if (k == nullptr) continue;
      if (const Element* taken = reg.Kind(k->Name)) {
        report(*c, diag::code::kSchemaDup,
               fmt::format("kind {} is already defined by module {}", base::Quote(k->Name),
                           base::Quote(taken->Module)),
               "rename one of them");
        continue;
      }
      reg.kinds.emplace(k->Name, k);
      m.Kinds.push_back(k);
    } else {
      schemaError(*c, fmt::format("unknown keyword {} in module", base::Quote(key)),
                  "expected: version, title, kind");
    }
  }
  Module& added = reg.modules.emplace_back(std::move(m));
  reg.moduleIndex.emplace(added.ID, &added);
}

// A kind with its whole tree. Kinds, blocks and parts are containers: each
// open container is a frame on an explicit stack, and a finished block or
// part is added to the container below it.
const Element* loader::kind(const Node& n) {
  Element* k = open(n, Shape::kKind);
  if (k == nullptr) return nullptr;
  struct frame {
    const Node* node;
    Element* el;
    std::size_t next;
  };
  std::vector<frame> stack{{&n, k, 0}};
  while (!stack.empty()) {
    frame& f = stack.back();
    if (f.next == f.node->Children.size()) {
      Element* done = f.el;
      stack.pop_back();
      if (!stack.empty()) addChild(*stack.back().el, done);
      continue;
    }
    const Node& c = *f.node->Children[f.next++];
    Element& parent = *f.el;  // f is not used below: the stack may grow
    std::string_view key = c.Key.Text;
    if (key == "label") {
      labelLine(c, parent.Labels);
      continue;
    }
    if (key == "notice" && parent.Shape == Shape::kKind) {
      labelLine(c, parent.Notice);
      continue;
    }
    if (key == "short" && parent.Shape == Shape::kPart) {
      labelLine(c, parent.Short);
      continue;
    }
    Words keys = parent.Shape == Shape::kKind    ? Words(kKindKeys)
                 : parent.Shape == Shape::kBlock ? Words(kBlockKeys)
                                                 : Words(kPartKeys);
    if (!Contains(keys, key)) {
      schemaError(c, fmt::format("unexpected {} here", base::Quote(key)),
                  "expected: label, " + Join(keys));
      continue;
    }
    if (key == "block" || key == "part") {
      if (Element* e = open(c, key == "block" ? Shape::kBlock : Shape::kPart))
        stack.push_back({&c, e, 0});
      continue;
    }
    Element* e = key == "field" ? field(c) : key == "line" ? line(c) : list(c);
    if (e != nullptr) addChild(parent, e);
  }
  checkRefers(*k);
  return k;
}

// The head line of a kind, block or part: its name and its modifiers.
Element* loader::open(const Node& n, Shape shape) {
  std::string nm;
  if (!name(n, nm)) return nullptr;
  Mods m;
  modifiers(n, 1, shape == Shape::kBlock ? Words(kLineMods) : kNone, m);
  Element* e = newElement(shape, std::move(nm), n.Pos);
  if (shape == Shape::kBlock) {
    e->Required = m.required;
    e->Recommended = m.recommended;
    e->Many = m.many;
  }
  return e;
}

Element* loader::field(const Node& n) {
  Arg* v = declaration(n, kFieldMods);
  if (v == nullptr) return nullptr;
  Element* e = newElement(Shape::kField, v->Name, n.Pos);
  e->Value = v;
  e->Required = v->Required;
  e->Recommended = v->Recommended;
  e->Labels = v->Labels;  // the model never changes after loading: a copy is the same map
  return e;
}

Element* loader::line(const Node& n) {
  std::string nm;
  if (!name(n, nm)) return nullptr;
  Mods m;
  modifiers(n, 1, kLineMods, m);
  Element* e = newElement(Shape::kLine, std::move(nm), n.Pos);
  e->Required = m.required;
  e->Recommended = m.recommended;
  e->Many = m.many;
  argsAndOptions(n, *e);
  return e;
}

Element* loader::list(const Node& n) {
  std::string nm;
  if (!name(n, nm)) return nullptr;
  Mods m;
  modifiers(n, 1, kListMods, m);
  Element* e = newElement(Shape::kList, std::move(nm), n.Pos);
  e->Required = m.required;
  e->Recommended = m.recommended;
  e->Numbered = m.numbered;
  for (const Node* c : n.Children) {
    std::string_view key = c->Key.Text;
    if (key == "label") {
      labelLine(*c, e->Labels);
    } else if (key == "item") {
      if (e->Item != nullptr)
        schemaError(*c, "a list declares one item");
      else
        e->Item = item(*c);
    } else {
      schemaError(*c, fmt::format("unexpected {} in list", base::Quote(key)), "expected: label, item");
    }
  }
  if (e->Item == nullptr) {
    schemaError(n, fmt::format("list {} declares no item", base::Quote(e->Name)), "add: item any");
    return nullptr;
  }
  if (e->Numbered && e->Item->Key != "number") schemaError(n, "a numbered list needs `item number`");
  return e;
}

Element* loader::item(const Node& n) {
  if (n.Args.size() != 1 || n.Args[0].Kind != syntax::Kind::kIdent) {
    schemaError(n, "item needs its key: any, number or a keyword", "write: item any");
    return nullptr;
  }
  Element* e = newElement(Shape::kItem, std::string(n.Args[0].Text), n.Pos);
  e->Key = e->Name;
  argsAndOptions(n, *e);
  return e;
}

// field, arg, option: name, type, modifiers, then label and value lines.
Arg* loader::declaration(const Node& n, Words allowed) {
  std::string nm;
  if (!name(n, nm)) return nullptr;
  if (n.Args.size() < 2 || n.Args[1].Kind != syntax::Kind::kIdent || !Contains(Types(), n.Args[1].Text)) {
    schemaError(n, fmt::format("{} {} needs a type", n.Key.Text, base::Quote(nm)),
                "types: " + Join(Types()));
    return nullptr;
  }
  Arg& a = reg.args.emplace_back();
  a.Name = std::move(nm);
  a.Type = n.Args[1].Text;
  a.TypeID = TypeIndex(a.Type);
  a.Pos = n.Pos;
  Mods m;
  modifiers(n, 2, allowed, m);
  a.Required = m.required;
  a.Recommended = m.recommended;
  a.Many = m.many;
  a.Unique = m.unique;
  a.Role = m.role;
  a.RoleID = RoleIndex(a.Role);
  a.Target = m.target;
  a.Refers = m.refers;
  if (!a.Target.empty() && a.Type != "ref") schemaError(n, "target applies to ref values only");
  if (!a.Refers.empty() && a.Type != "text" && a.Type != "ident")
    schemaError(n, "refers applies to text and ident values only");
  if (a.Role == "subtype" && a.Type != "enum") schemaError(n, "role subtype applies to enum values only");

  const bool isEnum = a.Type == "enum";
  for (const Node* c : n.Children) {
    std::string_view key = c->Key.Text;
    if (key == "label") {
      labelLine(*c, a.Labels);
    } else if (key == "value") {
      if (!isEnum) {
        schemaError(*c, "values apply to enum types only");
        continue;
      }
      EnumValue v;
      if (!name(*c, v.Name)) continue;
      for (const Node* l : c->Children) {
        if (l->Key.Text == "label")
          labelLine(*l, v.Labels);
        else
          schemaError(*l, fmt::format("unexpected {} in value", base::Quote(l->Key.Text)),
                      "expected: label");
      }
      a.Values.push_back(std::move(v));
    } else {
      schemaError(*c, fmt::format("unexpected {}", base::Quote(key)), "expected: label, value");
    }
  }
  if (isEnum && a.Values.empty())
    schemaError(n, fmt::format("enum {} lists no values", base::Quote(a.Name)), "add lines: value my_value");
  // Indexed once the list is complete, so that the pointers stay valid.
  for (const EnumValue& v : a.Values) a.valueIndex.emplace(v.Name, &v);
  return &a;
}

// The lines nested under a line or an item: labels, args and options.
void loader::argsAndOptions(const Node& n, Element& el) {
  std::unordered_set<std::string_view> names;
  for (const Node* c : n.Children) {
    std::string_view key = c->Key.Text;
    if (key == "label") {
      labelLine(*c, el.Labels);
      continue;
    }
    if (key != "arg" && key != "option") {
      schemaError(*c, fmt::format("unexpected {}", base::Quote(key)), "expected: label, arg, option");
      continue;
    }
    Arg* a = declaration(*c, kArgMods);
    if (a == nullptr) continue;
    if (!names.insert(a->Name).second) {
      schemaError(*c, fmt::format("{} is already declared", base::Quote(a->Name)));
      continue;
    }
    if ((key == "arg" ? el.Args : el.Options).size() >= kMaxDeclared) {
      schemaError(*c, fmt::format("{} declares more than {} {}s", base::Quote(el.Name), kMaxDeclared, key));
      continue;
    }
    if (key == "arg") {
      el.Args.push_back(a);
      continue;
    }
    if (a->Required) schemaError(*c, "options cannot be required; use an arg");
    if (a->Unique) schemaError(*c, "unique applies to args only");
    el.Options.push_back(a);
    el.optionIndex.emplace(a->Name, a);
  }
}

void loader::addChild(Element& parent, Element* child) {
  if (parent.childIndex.contains(child->Name)) {
    schemaError(*child,
                fmt::format("{} is already declared in {}", base::Quote(child->Name), parent.Name));
    return;
  }
  parent.Children.push_back(child);
  parent.childIndex.emplace(child->Name, child);
  if (child->Shape == Shape::kPart) reg.partNames.insert(child->Name);
}

// Every refers must name a list directly under the kind whose item has an
// arg with role id. Depth first: args, options, item, then children.
void loader::checkRefers(const Element& kind) {
  std::vector<const Element*> stack{&kind};
  auto check = [&](const Arg* a) {
    if (a->Refers.empty()) return;
    const Element* l = kind.Child(a->Refers);
    if (l == nullptr || ItemID(l) == nullptr)
      schemaError(*a, fmt::format("refers {}: the kind has no list {} whose items have an arg with role id",
                                      a->Refers, base::Quote(a->Refers)));
  };
  while (!stack.empty()) {
    const Element* e = stack.back();
    stack.pop_back();
    for (const Arg* a : e->Args) check(a);
    for (const Arg* a : e->Options) check(a);
    for (auto it = e->Children.rbegin(); it != e->Children.rend(); ++it) stack.push_back(*it);
    if (e->Item != nullptr) stack.push_back(e->Item);
  }
}

diag::List Registry::Add(const syntax::Node& node, std::string_view file, bool builtin) {
  diag::List out;
  loader(*this, out).module(node, file, builtin);
  return out;
}

}  // namespace quarvel::schema
