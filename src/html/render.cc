#include "html/render.h"

#include <utility>

#include "html/html.h"
#include "profile/profile.h"

namespace quarvel::html {

using doc::Entry;
using doc::Val;
using schema::Shape;

const Words& words(std::string_view lang) {
  static const std::map<std::string, Words, std::less<>> table = {
      {"en",
       {
           {"why", "Why?"},
           {"pending", "Some information is still pending confirmation:"},
           {"to_confirm", "to be confirmed"},
           {"index", "Documents"},
           {"basis", "Basis"},
           {"generated", "Generated from a .qvl file with Quarvel."},
           {"source", "Source: %d lines of Quarvel"},
           {"minutes", "minutes"},
           {"hours", "hours"},
           {"days", "days"},
           {"business_days", "business days"},
           {"weeks", "weeks"},
           {"months", "months"},
           {"years", "years"},
       }},
      {"es",
       {
           {"why", "¿Por qué?"},
           {"pending", "Hay información pendiente de confirmar:"},
           {"to_confirm", "por confirmar"},
           {"index", "Documentos"},
           {"basis", "Fundamento"},
           {"generated", "Generado a partir de un archivo .qvl con Quarvel."},
           {"source", "Fuente: %d líneas de Quarvel"},
           {"minutes", "minutos"},
           {"hours", "horas"},
           {"days", "días"},
           {"business_days", "días hábiles"},
           {"weeks", "semanas"},
           {"months", "meses"},
           {"years", "años"},
       }},
  };
  auto it = table.find(lang);
  return it != table.end() ? it->second : table.find("en")->second;
}

std::string_view word(const Words& w, std::string_view key) {
  auto it = w.find(key);
  return it == w.end() ? std::string_view() : std::string_view(it->second);
}

item::~item() {
  if (Children.empty()) return;
  std::vector<item> pending = std::move(Children);
  while (!pending.empty()) {
    item last = std::move(pending.back());
    pending.pop_back();
    for (item& c : last.Children) pending.push_back(std::move(c));
    last.Children.clear();  // moved-from items hold no children
  }
}

PendingIndex IndexPending(const doc::Set& set) {
  PendingIndex idx;
  for (const doc::Pending& p : set.Pending) idx[p.Doc].push_back(&p);
  return idx;
}

std::string place(const profile::Registry* profiles, std::string_view code) {
  std::string_view name = profiles ? profiles->RegionName(code) : std::string_view();
  if (name.empty()) return std::string(code);
  std::string s(name);
  s += " (";
  s += code;
  s += ')';
  return s;
}

namespace {

// The seven time units a duration may carry; other words of the table are
// never a unit's word.
bool IsTimeUnit(std::string_view unit) {
  for (std::string_view u : {"minutes", "hours", "days", "business_days", "weeks", "months", "years"})
    if (u == unit) return true;
  return false;
}

std::string Blanks(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c == '_') c = ' ';
  return out;
}

std::string_view RoleOf(const schema::Arg* a) { return a ? std::string_view(a->Role) : std::string_view(); }

void Join(std::string& out, const std::vector<std::string>& parts, std::string_view sep) {
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
}

}  // namespace

renderer::renderer(const doc::Set& set, const doc::Document& d, const PendingIndex* pending)
    : set_(set), doc_(d), pending_(pending), lang_(d.Lang()), words_(&words(lang_)) {}

const std::vector<const Entry*>& renderer::top(std::string_view name) {
  if (!topBuilt_) {
    for (const Entry& c : doc_.Root.Children()) top_[c.El->Name].push_back(&c);
    topBuilt_ = true;
  }
  static const std::vector<const Entry*> kNone;
  auto it = top_.find(name);
  return it == top_.end() ? kNone : it->second;
}

std::string renderer::shortLabel(const schema::Element* el) const {
  std::string_view s = el->Short.Get(lang_);
  return std::string(s.empty() ? std::string_view(el->Name) : s);
}

std::string renderer::place(std::string_view code) const { return html::place(set_.Profiles, code); }

std::string renderer::format(const Val* v, const schema::Arg* decl) {
  if (!v) return "";
  if (v->Unresolved) return std::string(word(w(), "to_confirm"));
  std::string_view t = v->Type;
  if (t == "ref") {
    if (!v->Ref()) return std::string(v->Text());
    return basis(v)->Label;
  }
  if (t == "enum") {
    if (!decl) return std::string(v->Text());
    const schema::EnumValue* e = decl->Value(v->Text());
    std::string_view label = e ? e->Labels.Get(lang_) : std::string_view();
    return label.empty() ? Blanks(v->Text()) : std::string(label);
  }
  if (t == "duration") {
    std::string s(v->Text());
    s += ' ';
    s += IsTimeUnit(v->Unit()) ? std::string(word(w(), v->Unit())) : Blanks(v->Unit());
    return s;
  }
  if (t == "quantity") return std::string(v->Text()) + " " + std::string(v->Unit());
  if (t == "jurisdiction") return place(v->Text());
  return std::string(v->Text());
}

std::optional<html::basis> renderer::basis(const Val* v) {
  if (!v || !v->Ref()) return std::nullopt;
  doc::Resolution r = set_.Resolve(&doc_, *v->Ref());
  html::basis b;
  b.Label = r.ID;
  b.Why = word(w(), "why");
  if (!r.Target) return b;
  b.Label = r.Target->Title();
  b.URL = r.Target->Text("source");
  for (const Entry* e : r.Path) {
    b.Label += ", ";
    b.Label += shortLabel(e->El);
    b.Label += ' ';
    b.Label += e->Key();
    if (const Entry* f = e->FieldByRole("text"))
      if (const Val* s = f->Value(); s && !s->Unresolved) b.Summary = s->Text();
  }
  return b;
}

std::string renderer::itemText(std::string_view target, std::string_view id) {
  auto [it, fresh] = itemTexts_.try_emplace(target);
  auto& texts = it->second;
  if (fresh) {
    for (const Entry* list : top(target)) {
      const schema::Arg* idArg = list->El->Shape == Shape::kList ? schema::ItemID(list->El) : nullptr;
      if (!idArg) continue;
      for (const Entry& i : list->Children()) {
        auto v = i.Args().find(idArg->Name);
        if (v == i.Args().end()) continue;
        auto text = i.ArgByRole("text");
        if (!text) continue;
        texts.try_emplace(v->Text(), text->second->Text());
      }
    }
  }
  auto found = texts.find(id);
  return std::string(found == texts.end() ? id : found->second);
}

item renderer::lineItem(const Entry& e) {
  item it;
  auto main = e.ArgByRole("text");
  if (!main) main = e.ArgByRole("id");
  it.Text = main ? format(main->second, main->first) : e.Key();

  std::vector<std::string> others;
  for (const schema::Arg* a : e.El->Args) {
    if (main && a == main->first) continue;
    std::string_view role = a->Role;
    if (role == "id" || role == "basis" || role == "note") continue;
    auto v = e.Args().find(a->Name);
    if (v == e.Args().end()) continue;
    others.push_back(format(v, a));
  }
  if (!others.empty()) {
    it.Text += ": ";
    Join(it.Text, others, " ");
  }

  std::vector<std::string> extras;
  for (const schema::Arg* o : e.El->Options) {
    auto v = e.Options().find(o->Name);
    if (v == e.Options().end()) continue;
    const Val& val = *v;
    if (o->Role == "note") {
      it.Note = val.Text();
    } else if (o->Role == "basis") {
      it.Basis = basis(&val);
    } else {
      std::string text = o->Refers.empty() ? format(&val, o) : itemText(o->Refers, val.Text());
      std::string_view label = o->Labels.Get(lang_);
      if (!label.empty()) text = std::string(label) + " " + text;
      extras.push_back(std::move(text));
    }
  }
  Join(it.Extra, extras, " · ");
  return it;
}

item renderer::blockItem(const Entry& e) {
  item it;
  std::vector<std::string> parts;
  bool unconfirmed = false;
  for (const Entry& f : e.Children()) {
    if (f.El->Shape != Shape::kField) continue;
    const Val* v = f.Value();
    const schema::Arg* decl = f.El->Value;
    std::string_view role = RoleOf(decl);
    if (role == "note") {
      if (v) it.Note = v->Text();
    } else if (role == "basis") {
      it.Basis = basis(v);
    } else {
      parts.push_back(format(v, decl));
      if (v && v->Unresolved) unconfirmed = true;
      if (!f.Note().empty() && it.Note.empty()) it.Note = f.Note();
    }
  }
  if (unconfirmed) {
    it.Text = word(w(), "to_confirm");
  } else {
    Join(it.Text, parts, " ");
  }
  return it;
}

item renderer::partItem(const Entry& e) {
  // Parts nest without bound: walk them with an explicit stack, filling each
  // item before its children are visited.
  auto fill = [this](const Entry& p, item& it) {
    it.Text = shortLabel(p.El) + " " + std::string(p.Key());
    if (const Entry* f = p.FieldByRole("text"))
      if (const Val* v = f->Value()) it.Text += ": " + format(v, nullptr);
  };
  item root;
  fill(e, root);
  std::vector<std::pair<const Entry*, item*>> stack{{&e, &root}};
  while (!stack.empty()) {
    auto [p, it] = stack.back();
    stack.pop_back();
    std::size_t n = 0;
    for (const Entry& c : p->Children()) n += c.El->Shape == Shape::kPart;
    it->Children.reserve(n);  // no reallocation below: the pointers pushed stay valid
    for (const Entry& c : p->Children()) {
      if (c.El->Shape != Shape::kPart) continue;
      item& child = it->Children.emplace_back();
      fill(c, child);
      stack.push_back({&c, &child});
    }
  }
  return root;
}

page renderer::build() {
  page p;
  p.Lang = lang_;
  p.Title = doc_.Title();
  p.Generator = Generator();
  p.W = words_;
  p.Generated = word(w(), "generated");
  if (doc_.Kind) p.Footer = doc_.Kind->Notice.Get(lang_);
  p.Kicker = doc_.Kind ? doc_.KindLabel(lang_) : std::string();
  if (std::string_view scope = doc_.Text("scope"); !scope.empty()) {
    p.Kicker += " · ";
    p.Kicker += place(scope);
  }

  for (const Entry& c : doc_.Root.Children()) {
    if (c.El->Shape != Shape::kField) continue;
    std::string_view role = RoleOf(c.El->Value);
    if (role == "lang" || role == "scope" || role == "title") continue;
    if (role == "basis") {
      p.Basis = basis(c.Value());
      p.BasisLabel = c.El->Label(lang_);
      continue;
    }
    meta m;
    m.K = c.El->Label(lang_);
    for (std::size_t i = 0; i < c.Values().size(); ++i) {
      if (i) m.V += ", ";
      m.V += format(&c.Values()[i], c.El->Value);
    }
    if (role == "source" && c.Values().size() == 1 && !c.Values()[0].Unresolved) m.URL = c.Values()[0].Text();
    p.Meta.push_back(std::move(m));
  }

  auto pendingLine = [&](const doc::Pending& pd) {
    std::string line = pd.El ? pd.El->Label(lang_) : std::string();
    if (!pd.Note.empty()) line += ": " + pd.Note;
    p.Pending.push_back(std::move(line));
  };
  if (pending_) {
    if (auto it = pending_->find(doc_.ID); it != pending_->end())
      for (const doc::Pending* pd : it->second) pendingLine(*pd);
  } else {
    for (const doc::Pending& pd : set_.Pending)
      if (pd.Doc == doc_.ID) pendingLine(pd);
  }

  if (doc_.Kind) {
    for (const schema::Element* el : doc_.Kind->Children) {
      if (el->Shape == Shape::kField) continue;
      const auto& entries = top(el->Name);
      if (entries.empty()) continue;
      section s;
      s.Title = el->Label(lang_);
      switch (el->Shape) {
        case Shape::kLine:
          for (const Entry* e : entries) s.Items.push_back(lineItem(*e));
          break;
        case Shape::kBlock:
          for (const Entry* e : entries) s.Items.push_back(blockItem(*e));
          break;
        case Shape::kList:
          s.Ordered = el->Numbered;
          for (const Entry* e : entries)
            for (const Entry& i : e->Children()) s.Items.push_back(lineItem(i));
          break;
        case Shape::kPart:
          for (const Entry* e : entries) s.Items.push_back(partItem(*e));
          break;
        default:
          break;
      }
      p.Sections.push_back(std::move(s));
    }
  }
  return p;
}

}  // namespace quarvel::html
