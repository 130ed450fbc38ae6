#include "doc/doc.h"

#include <algorithm>

#include "base/parallel.h"

#include "base/utf8.h"

namespace quarvel::doc {

std::string Ref::String() const {
  std::string s = Doc;
  for (const PartRef& p : Parts) {
    s += ' ';
    s += p.Name;
    s += ' ';
    s += p.Label;
  }
  if (s.starts_with(' ')) s.erase(0, 1);
  return s;
}

namespace {

// Frees the nested lines of kids without one destructor call per level on
// the stack for deep trees, and without allocating for shallow ones (every
// real document: a freeing pass that allocates is slow once the heap holds
// millions of freed blocks). Up to kFreeDepth levels are freed by recursion;
// below that, subtrees are moved onto a flat list first.
constexpr int kFreeDepth = 64;

void FreeFlat(std::vector<Entry>& kids) {
  std::vector<Entry> pending = std::move(kids);
  kids.clear();
  while (!pending.empty()) {
    Entry e = std::move(pending.back());
    pending.pop_back();
    for (Entry& c : e.Children) pending.push_back(std::move(c));
    e.Children.clear();
  }
}

void FreeTree(std::vector<Entry>& kids, int depth) {
  for (Entry& k : kids) {
    if (k.Children.empty()) continue;
    if (depth < kFreeDepth)
      FreeTree(k.Children, depth + 1);
    else
      FreeFlat(k.Children);
  }
  kids.clear();  // every kid is a leaf by now: its own destructor has nothing to do
}

}  // namespace

Entry::~Entry() {
  if (!Children.empty()) FreeTree(Children, 0);
}

namespace {
template <typename It>
It LowerBound(It first, It last, std::string_view name) {
  return std::lower_bound(first, last, name, [](const auto& p, std::string_view n) { return p.first < n; });
}
}  // namespace

ValMap::iterator ValMap::find(std::string_view name) {
  auto it = LowerBound(v_.begin(), v_.end(), name);
  return it != v_.end() && it->first == name ? it : v_.end();
}

ValMap::const_iterator ValMap::find(std::string_view name) const {
  auto it = LowerBound(v_.begin(), v_.end(), name);
  return it != v_.end() && it->first == name ? it : v_.end();
}

std::pair<ValMap::iterator, bool> ValMap::insert_or_assign(std::string_view name, Val val) {
  auto it = LowerBound(v_.begin(), v_.end(), name);
  if (it != v_.end() && it->first == name) {
    it->second = std::move(val);
    return {it, false};
  }
  return {v_.emplace(it, std::string(name), std::move(val)), true};
}

const Val* Entry::Value() const { return Values.empty() ? nullptr : &Values.front(); }

const Entry* Entry::FieldByRole(std::string_view role) const {
  for (const Entry& c : Children)
    if (c.El->Shape == schema::Shape::kField && c.El->Value && c.El->Value->Role == role) return &c;
  return nullptr;
}

std::optional<std::pair<const schema::Arg*, const Val*>> Entry::ArgByRole(std::string_view role) const {
  for (const schema::Arg* a : El->Args)
    if (a->Role == role)
      if (auto it = Args.find(a->Name); it != Args.end()) return std::pair{a, &it->second};
  for (const schema::Arg* a : El->Options)
    if (a->Role == role)
      if (auto it = Options.find(a->Name); it != Options.end()) return std::pair{a, &it->second};
  return std::nullopt;
}

std::vector<const Entry*> Entry::All(std::string_view name) const {
  std::vector<const Entry*> out;
  for (const Entry& c : Children)
    if (c.El->Name == name) out.push_back(&c);
  return out;
}

const Val* Document::Role(std::string_view role) const {
  const Entry* f = Root.FieldByRole(role);
  return f ? f->Value() : nullptr;
}

std::string_view Document::Text(std::string_view role) const {
  const Val* v = Role(role);
  return v && !v->Unresolved ? std::string_view(v->Text) : std::string_view();
}

std::string_view Document::Title() const {
  std::string_view t = Text("title");
  return t.empty() ? std::string_view(ID) : t;
}

std::string_view Document::Lang() const {
  std::string_view l = Text("lang");
  if (!l.empty()) return l;
  if (!DefaultLang.empty()) return DefaultLang;
  return "en";
}

const Val* Document::Start() const {
  for (std::string_view role : {"start", "published"}) {
    const Val* v = Role(role);
    if (v && !v->Unresolved) return v;
  }
  return nullptr;
}

std::string Document::KindLabel(std::string_view lang) const {
  for (const Entry& c : Root.Children) {
    if (c.El->Shape != schema::Shape::kField || !c.El->Value || c.El->Value->Role != "subtype") continue;
    const Val* v = c.Value();
    if (!v || v->Unresolved) continue;
    const schema::EnumValue* e = c.El->Value->Value(v->Text);
    if (!e) continue;
    std::string_view label = e->Labels.Get(lang);
    if (!label.empty()) return base::UpperFirst(label);
  }
  return Kind->Label(lang);
}

std::vector<Located> Document::Refs() const {
  std::vector<Located> out;
  EachRef([&](const Entry& e, std::string_view name, const schema::Arg* arg, const doc::Ref& ref) {
    out.push_back({e.Path, std::string(name), arg, &ref, &e});
  });
  return out;
}

std::size_t Set::partHash::operator()(const partKey& k) const noexcept {
  std::size_t h = std::hash<const void*>{}(k.Parent);
  h ^= std::hash<std::string_view>{}(k.Name) + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
  h ^= std::hash<std::string_view>{}(k.Label) + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
  return h;
}

Set::~Set() {
  // A large project's documents are millions of small allocations; freeing
  // them one thread at a time takes longer than checking them did.
  constexpr std::size_t kBatch = 256;
  base::ParallelFor((Docs.size() + kBatch - 1) / kBatch, Docs.size() >= 4 * kBatch, [&](std::size_t b) {
    for (std::size_t i = b * kBatch; i < std::min(Docs.size(), (b + 1) * kBatch); ++i) {
      Document gone = std::move(Docs[i]);
    }
  });
}

void Set::index() {
  byID.clear();
  byID.reserve(Docs.size());
  for (const Document& d : Docs) byID.emplace(d.ID, &d);  // the first of an id wins
  // Parts are keyed by their parent entry, so every document's parts can be
  // indexed apart from the others': one table per run of documents, filled
  // on several threads.
  parts.clear();
  parts.resize((Docs.size() + kShardDocs - 1) / kShardDocs);
  base::ParallelFor(parts.size(), Docs.size() >= 4 * kShardDocs, [&](std::size_t s) {
    partMap& m = parts[s];
    std::vector<const Entry*> stack;
    for (std::size_t i = s * kShardDocs; i < std::min(Docs.size(), (s + 1) * kShardDocs); ++i) {
      stack.push_back(&Docs[i].Root);
      while (!stack.empty()) {
        const Entry* e = stack.back();
        stack.pop_back();
        for (const Entry& c : e->Children) {
          if (c.El->Shape != schema::Shape::kPart) continue;
          if (!c.Key.empty()) m.emplace(partKey{e, c.El->Name, c.Key}, &c);
          stack.push_back(&c);
        }
      }
    }
  });
}

const Document* Set::Doc(std::string_view id) const {
  auto it = byID.find(id);
  return it == byID.end() ? nullptr : it->second;
}

Resolution Set::Resolve(const Document* from, const Ref& ref) const {
  Resolution r;
  r.ID = ref.Doc;
  if (r.ID.empty() && from) {
    for (const Entry& c : from->Root.Children) {
      if (c.El->Shape != schema::Shape::kField || !c.El->Value || c.El->Value->Role != "basis") continue;
      if (const Val* v = c.Value(); v && v->Ref) r.ID = v->Ref->Doc;
      break;  // only the first basis field counts
    }
  }
  if (r.ID.empty()) return r;
  r.Target = Doc(r.ID);
  if (!r.Target) return r;
  const Entry* at = &r.Target->Root;
  const std::size_t shard = static_cast<std::size_t>(r.Target - Docs.data()) / kShardDocs;
  const partMap* m = shard < parts.size() ? &parts[shard] : nullptr;  // none before index()
  for (std::size_t j = 0; j < ref.Parts.size(); ++j) {
    const PartRef& p = ref.Parts[j];
    auto it = m ? m->find(partKey{at, p.Name, p.Label}) : partMap::const_iterator();
    const Entry* next = m && it != m->end() ? it->second : nullptr;
    if (!next) {
      r.Missing = static_cast<int>(j);
      return r;
    }
    r.Path.push_back(next);
    at = next;
  }
  return r;
}

}  // namespace quarvel::doc
