#include "doc/doc.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>

#include "base/hash.h"
#include "base/utf8.h"

namespace quarvel::doc {

std::string Ref::String() const {
  std::string s(Doc);
  for (const PartRef& p : Parts) {
    s += ' ';
    s += p.Name();
    s += ' ';
    s += p.Label();
  }
  if (s.starts_with(' ')) s.erase(0, 1);
  return s;
}

TypeName::TypeName(std::string_view name) {
  // Set for every value: the one type of the name's length and first letter
  // is the only one compared.
  std::span<const std::string_view> types = schema::Types();
  static const auto kCandidate = [types] {
    std::array<std::array<std::uint8_t, 32>, 16> t{};  // [size][first letter]: 1 + index, or 0
    for (std::size_t i = 0; i < types.size(); ++i)
      if (!types[i].empty() && types[i].size() < t.size())
        t[types[i].size()][(types[i][0] - 'a') & 31] = static_cast<std::uint8_t>(i + 1);
    return t;
  }();
  if (name.empty() || name.size() >= kCandidate.size()) return;
  std::uint8_t id = kCandidate[name.size()][(name[0] - 'a') & 31];
  if (id != 0 && id <= types.size() && types[id - 1] == name) id_ = id;
}

std::string_view TypeName::str() const { return id_ == 0 ? std::string_view() : schema::Types()[id_ - 1]; }

ValMap::const_iterator ValMap::find(std::string_view name) const {
  // A line holds a handful of values, usually looked up by their
  // declarations' names: those are found by where their bytes are before
  // any bytes are compared.
  if (v_.size() <= 8) {
    for (const Val& v : v_)
      if (const std::string& n = Name(v); n.data() == name.data() && n.size() == name.size()) return &v;
    for (const Val& v : v_)
      if (Name(v) == name) return &v;
    return v_.end();
  }
  auto it = std::lower_bound(v_.begin(), v_.end(), name,
                             [this](const Val& v, std::string_view n) { return std::string_view(Name(v)) < n; });
  return it != v_.end() && Name(*it) == name ? it : v_.end();
}

std::string ChildPath(std::string_view parent, const Entry& c) {
  std::string p(parent);
  AppendChildPath(p, c);
  return p;
}

namespace {

// Copies n bytes without a call when they are few, as the texts of a path
// are: overlapping words from both ends.
[[gnu::always_inline]] inline void CopyShort(char* o, const char* p, std::size_t n) {
  if (n > 16) {
    std::memcpy(o, p, n);
  } else if (n >= 8) {
    std::uint64_t a, b;
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + n - 8, 8);
    std::memcpy(o, &a, 8);
    std::memcpy(o + n - 8, &b, 8);
  } else if (n >= 4) {
    std::uint32_t a, b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + n - 4, 4);
    std::memcpy(o, &a, 4);
    std::memcpy(o + n - 4, &b, 4);
  } else if (n > 0) {
    o[0] = p[0];
    o[n / 2] = p[n / 2];
    o[n - 1] = p[n - 1];
  }
}

// Appends the texts to p, capacity for all of them made at once: a path grows by
// a few short texts at each level.
template <typename... Texts>
void AppendTexts(std::string& p, const Texts&... texts) {
  const std::size_t kept = p.size();
  const std::size_t size = (kept + ... + std::string_view(texts).size());
  // The size is returned as computed here: the one the operation is given
  // may be the capacity made rather than the size asked for.
  p.resize_and_overwrite(size, [&](char* o, std::size_t) {
    o += kept;
    ((CopyShort(o, std::string_view(texts).data(), std::string_view(texts).size()),
      o += std::string_view(texts).size()),
     ...);
    return size;
  });
}

// Whether an item's first declared arg has the role id and the type text:
// told by the indexes the loader prepared, else by the names.
bool IsTextID(const schema::Arg& a) {
  static const std::uint8_t kID = schema::RoleIndex("id"), kText = schema::TypeIndex("text");
  return (a.RoleID != 0 ? a.RoleID == kID : a.Role == "id") && (a.TypeID != 0 ? a.TypeID == kText : a.Type == "text");
}

}  // namespace

void AppendChildPath(std::string& p, const Entry& c) {
  const schema::Element* el = c.El;
  switch (el->Shape) {
    case schema::Shape::kItem: {
      // The id shows when it was written as a quoted text: a first arg of
      // type text is stored only from one, and unresolved is a word.
      const Val* id = nullptr;
      if (!el->Args.empty() && IsTextID(*el->Args[0])) {
        const ValMap args = c.Args();
        if (auto it = args.find(el->Args[0]->Name); it != args.end() && !it->Unresolved) id = it;
      }
      if (id)
        AppendTexts(p, "[", c.Key(), " ", id->Text(), "]");
      else
        AppendTexts(p, "[", c.Key(), "]");
      return;
    }
    case schema::Shape::kPart:
      AppendTexts(p, p.empty() ? "" : ".", el->Name, " ", c.Key());
      return;
    case schema::Shape::kKind:
      p.clear();
      return;
    default:
      AppendTexts(p, p.empty() ? "" : ".", el->Name);
      return;
  }
}

const Val* Entry::Value() const {
  const Span<const Val> v = Values();
  return v.empty() ? nullptr : &v.front();
}

namespace {
// Whether a declares role, whose RoleIndex is id: a known role is told by its
// prepared index, any other by its name.
bool HasRole(const schema::Arg& a, std::string_view role, std::uint8_t id) {
  return id != 0 ? a.RoleID == id : a.RoleID == 0 && a.Role == role;
}
}  // namespace

const Entry* Entry::FieldByRole(std::string_view role) const {
  const std::uint8_t id = schema::RoleIndex(role);
  for (const Entry& c : Children())
    if (c.El->Shape == schema::Shape::kField && c.El->Value && HasRole(*c.El->Value, role, id)) return &c;
  return nullptr;
}

std::optional<std::pair<const schema::Arg*, const Val*>> Entry::ArgByRole(std::string_view role) const {
  const std::uint8_t id = schema::RoleIndex(role);
  for (const schema::Arg* a : El->Args)
    if (HasRole(*a, role, id))
      if (auto it = Args().find(a->Name); it != Args().end()) return std::pair{a, it};
  for (const schema::Arg* a : El->Options)
    if (HasRole(*a, role, id))
      if (auto it = Options().find(a->Name); it != Options().end()) return std::pair{a, it};
  return std::nullopt;
}

std::vector<const Entry*> Entry::All(std::string_view name) const {
  std::vector<const Entry*> out;
  for (const Entry& c : Children())
    if (c.El->Name == name) out.push_back(&c);
  return out;
}

const Val* Document::Role(std::string_view role) const {
  const Entry* f = Root.FieldByRole(role);
  return f ? f->Value() : nullptr;
}

std::string_view Document::Text(std::string_view role) const {
  const Val* v = Role(role);
  return v && !v->Unresolved ? std::string_view(v->Text()) : std::string_view();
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
  for (const Entry& c : Root.Children()) {
    if (c.El->Shape != schema::Shape::kField || !c.El->Value || c.El->Value->Role != "subtype") continue;
    const Val* v = c.Value();
    if (!v || v->Unresolved) continue;
    const schema::EnumValue* e = c.El->Value->Value(v->Text());
    if (!e) continue;
    std::string_view label = e->Labels.Get(lang);
    if (!label.empty()) return base::UpperFirst(label);
  }
  return Kind->Label(lang);
}

std::vector<Located> Document::Refs() const {
  // The same walk as EachRef. Paths are made for the entries with children
  // (kept for as long as the walk) and for the entries with references.
  std::vector<Located> out;
  std::deque<std::string> paths{std::string()};  // the root's, then each parent's in turn
  struct step {
    const Entry* e;
    const std::string* parent;  // null for the root
  };
  std::vector<step> stack{{&Root, nullptr}};
  while (!stack.empty()) {
    const step s = stack.back();
    stack.pop_back();
    const Entry* e = s.e;
    const std::string* own = s.parent ? nullptr : &paths.front();
    std::string leaf;
    auto path = [&]() -> const std::string& {
      if (own) return *own;
      leaf = ChildPath(*s.parent, *e);
      own = &leaf;
      return leaf;
    };
    auto add = [&](std::string_view name, const schema::Arg* arg, const doc::Ref& ref) {
      out.push_back({path(), std::string(name), arg, &ref, e});
    };
    if (e->El->Shape == schema::Shape::kField) {
      for (const Val& v : e->Values())
        if (v.Ref()) add(e->El->Name, e->El->Value, *v.Ref());
    }
    for (bool args : {true, false}) {
      const ValMap m = args ? e->Args() : e->Options();
      const auto& decls = args ? e->El->Args : e->El->Options;
      for (const schema::Arg* a : decls)
        if (auto it = m.find(a->Name); it != m.end() && it->Ref()) add(a->Name, a, *it->Ref());
    }
    const Span<const Entry> kids = e->Children();
    if (kids.empty()) continue;
    if (own != &paths.front()) own = &paths.emplace_back(path());
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back({&*it, own});
  }
  return out;
}

std::string_view BasisID(const Document& d) {
  for (const Entry& c : d.Root.Children()) {
    if (c.El->Shape != schema::Shape::kField || !c.El->Value || c.El->Value->Role != "basis") continue;
    if (const Val* v = c.Value(); v && v->Ref()) return v->Ref()->Doc;
    break;  // only the first basis field counts
  }
  return {};
}

std::uint32_t Set::textHash(std::string_view name, std::string_view label) {
  // A word or two per text: both are a few bytes.
  const std::uint64_t h = base::MixText(base::MixText(0x9E3779B97F4A7C15ULL, name), label);
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}

std::uint64_t Set::idHash(std::string_view id) {
  // Eight bytes at a time: ids are a few dozen bytes.
  return base::MixText(0x9E3779B97F4A7C15ULL, id);
}

std::size_t Set::partHash(std::uint64_t parent, std::uint32_t text) {
  // Keys are small numbers: mixed whole, so that the high bits slotOf takes
  // depend on all of them.
  std::uint64_t h = (parent * 0xFF51AFD7ED558CCDULL) ^ text;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ULL;
  return static_cast<std::size_t>(h ^ (h >> 29));
}

void Set::addRun(std::size_t first, std::span<const partOf> found) {
  const std::size_t size = found.size() + found.size() / 3 + 1;  // at most three quarters used
  partSlot* slots = Arena.Make<partSlot>(size);
  // The key of each part kept, or kNone for one whose parent was not kept
  // or that repeats the name and label of an earlier sibling (the first
  // wins): nothing under it can be reached.
  constexpr std::uint64_t kNone = ~std::uint64_t{0};
  std::vector<std::uint64_t> keys(found.size(), kNone);
  for (std::size_t j = 0; j < found.size(); ++j) {
    const partOf& p = found[j];
    const std::uint64_t parent = p.Parent == kOnRoot ? rootKey(p.Doc - first) : keys[p.Parent];
    if (parent == kNone) continue;
    const Entry* child = p.Child;
    const std::size_t h = partHash(parent, textHash(child->El->Name, child->Key()));
    for (std::size_t i = slotOf(h, size);; i = i + 1 == size ? 0 : i + 1) {
      partSlot& slot = slots[i];
      if (!slot.Child) {
        slot = partSlot{child, parent};
        keys[j] = i;
        break;
      }
      if (slot.Parent == parent && slot.Child->El->Name == child->El->Name && slot.Child->Key() == child->Key())
        break;
    }
  }
  partRuns.push_back({first, Span<const partSlot>(slots, size)});
}

void Set::sealParts() {
  if (partDocs != 0 || basisIDs.size() != Docs.size() || Docs.empty()) return;  // not all from the builder, or none
  addRun(0, pendingParts);
  partDocs = Docs.size();
  pendingParts = {};
}

void Set::joinRuns(const Set& more) {
  // The runs stay whole only while every document so far is in one.
  if (partDocs == Docs.size() && more.partDocs == more.Docs.size()) {
    for (const partRun& run : more.partRuns) partRuns.push_back({run.FirstDoc + Docs.size(), run.Slots});
    basisIDs.insert(basisIDs.end(), more.basisIDs.begin(), more.basisIDs.end());
    partDocs += more.partDocs;
  } else {
    partRuns.clear();
    basisIDs.clear();
    partDocs = 0;
  }
}

void Set::Append(Set&& more) {
  joinRuns(more);
  more.partRuns.clear();
  more.basisIDs.clear();
  more.pendingParts.clear();
  more.partDocs = 0;
  Docs.reserve(Docs.size() + more.Docs.size());
  for (Document& d : more.Docs) Docs.push_back(std::move(d));
  for (doc::Pending& p : more.Pending) Pending.push_back(std::move(p));
  Arena.Append(std::move(more.Arena));
  more.Docs.clear();
  more.Pending.clear();
  more.byID.clear();
  more.bases.clear();
  bases.clear();  // index() makes them again
}

void Set::View(const Set& more) {
  joinRuns(more);
  Docs.insert(Docs.end(), more.Docs.begin(), more.Docs.end());
  bases.clear();  // index() makes them again
}

bool Set::Replace(std::span<const std::pair<std::size_t, const Set*>> parts) {
  if (bases.size() != Docs.size() || partDocs != Docs.size() || basisIDs.size() != Docs.size()) return false;
  for (const auto& [first, more] : parts) {
    const std::size_t n = more->Docs.size();
    if (n == 0) continue;
    if (first + n > Docs.size() || more->partDocs != n || more->partRuns.size() != 1) return false;
    const std::uint32_t run = bases[first].Run;
    if (run >= partRuns.size() || partRuns[run].FirstDoc != first ||
        (run + 1 < partRuns.size() && partRuns[run + 1].FirstDoc < first + n))
      return false;
  }
  for (const auto& [first, more] : parts) {
    if (more->Docs.empty()) continue;
    partRuns[bases[first].Run].Slots = more->partRuns.front().Slots;
    // The same ids at the same places: the id table, which holds the
    // places, stays good.
    for (std::size_t k = 0; k < more->Docs.size(); ++k) {
      Docs[first + k] = more->Docs[k];
      basisIDs[first + k] = more->basisIDs[k];
    }
  }
  // Every document is current by now: the defaults are looked up again.
  for (const auto& [first, more] : parts)
    for (std::size_t k = 0; k < more->Docs.size(); ++k) {
      basis& b = bases[first + k];
      b.ID = basisIDs[first + k];
      b.Target = b.ID.empty() ? nullptr : Doc(b.ID);
    }
  return true;
}

void Set::index() {
  std::size_t size = 16;
  while (size < 2 * Docs.size()) size *= 2;
  byID.assign(size, idSlot{});
  std::vector<bool> repeated(Docs.size());
  for (std::size_t k = 0; k < Docs.size(); ++k) {
    const Document& d = Docs[k];
    const std::uint64_t h = idHash(d.ID);
    for (std::size_t i = h & (size - 1);; i = (i + 1) & (size - 1)) {
      idSlot& slot = byID[i];
      if (!slot.Doc) {
        slot = {h, &d};
        break;
      }
      if (slot.Hash == h && slot.Doc->ID == d.ID) {  // the first of an id wins
        repeated[k] = true;
        break;
      }
    }
  }
  const bool covered = partDocs == Docs.size();
  if (!covered) {
    // Not all from builders: the trees are walked for one run of them all.
    std::vector<partOf> found;
    std::vector<std::pair<const Entry*, std::size_t>> stack;  // an entry and its partOf, or kOnRoot
    for (std::size_t i = 0; i < Docs.size(); ++i) {
      stack.assign(1, {&Docs[i].Root, kOnRoot});
      while (!stack.empty()) {
        const auto [e, at] = stack.back();
        stack.pop_back();
        for (const Entry& c : e->Children()) {
          if (c.El->Shape != schema::Shape::kPart || c.Key().empty()) continue;
          stack.push_back({&c, found.size()});
          found.push_back({&c, i, at});
        }
      }
    }
    partRuns.clear();
    addRun(0, found);
    partDocs = Docs.size();
    basisIDs.clear();
    for (const Document& d : Docs) basisIDs.push_back(BasisID(d));
  }
  bases.clear();
  bases.reserve(Docs.size());
  std::size_t run = 0;  // the last run that starts at or before document i, or partRuns.size()
  for (std::size_t i = 0; i < Docs.size(); ++i) {
    basis& b = bases.emplace_back();
    b.Repeated = repeated[i];
    b.ID = basisIDs[i];
    if (!b.ID.empty()) b.Target = Doc(b.ID);
    while (run + 1 < partRuns.size() && partRuns[run + 1].FirstDoc <= i) ++run;
    b.Run = run < partRuns.size() && partRuns[run].FirstDoc <= i ? static_cast<std::uint32_t>(run)
                                                                  : static_cast<std::uint32_t>(partRuns.size());
  }
}

const Set::partSlot* Set::part(const partRun& run, std::uint64_t parent, std::string_view name,
                               std::string_view label) {
  const Span<const partSlot>& slots = run.Slots;
  if (slots.empty()) return nullptr;
  const std::size_t size = slots.size();
  const std::size_t h = partHash(parent, textHash(name, label));
  for (std::size_t i = slotOf(h, size);; i = i + 1 == size ? 0 : i + 1) {
    const partSlot& slot = slots[i];
    if (!slot.Child) return nullptr;
    if (slot.Parent == parent && slot.Child->Key() == label && slot.Child->El->Name == name) return &slot;
  }
}

bool Set::Repeated(std::size_t i) const {
  if (bases.size() == Docs.size()) return bases[i].Repeated;
  const Document* first = Doc(Docs[i].ID);
  return first && first != &Docs[i];
}

const Document* Set::Doc(std::string_view id) const {
  if (byID.empty()) return nullptr;
  const std::uint64_t h = idHash(id);
  const std::size_t mask = byID.size() - 1;
  for (std::size_t i = h & mask;; i = (i + 1) & mask) {
    const idSlot& slot = byID[i];
    if (!slot.Doc) return nullptr;
    if (slot.Hash == h && slot.Doc->ID == id) return slot.Doc;
  }
}

const Set::basis* Set::basisOf(const Document& from) const {
  // The set's own documents have their default looked up once, in index().
  const bool own = !Docs.empty() && &from >= Docs.data() && &from < Docs.data() + Docs.size() &&
                   bases.size() == Docs.size();
  return own ? &bases[static_cast<std::size_t>(&from - Docs.data())] : nullptr;
}

std::string_view Set::DefaultID(const Document& from) const {
  const basis* b = basisOf(from);
  return b ? b->ID : BasisID(from);
}

const Document* Set::target(const Document* from, const Ref& ref, std::string_view& id) const {
  id = ref.Doc;
  if (!id.empty()) return Doc(id);
  if (!from) return nullptr;
  if (const basis* b = basisOf(*from)) {
    id = b->ID;
    return b->Target;
  }
  id = BasisID(*from);
  return id.empty() ? nullptr : Doc(id);
}

template <typename F>
int Set::findParts(const Document& target, Span<const PartRef> parts, F&& found) const {
  // The run that holds the document: the last that starts at or before it,
  // noted by index() with the document's basis.
  const std::size_t doc = static_cast<std::size_t>(&target - Docs.data());
  auto run = partRuns.begin();
  if (bases.size() == Docs.size() && bases[doc].Run < partRuns.size()) {
    run += bases[doc].Run;
  } else {
    run = std::upper_bound(partRuns.begin(), partRuns.end(), doc,
                           [](std::size_t d, const partRun& x) { return d < x.FirstDoc; });
    if (run == partRuns.begin()) return 0;
    --run;
  }
  std::uint64_t at = rootKey(doc - run->FirstDoc);
  for (std::size_t j = 0; j < parts.size(); ++j) {
    const PartRef& p = parts[j];
    const partSlot* next = part(*run, at, p.Name(), p.Label());
    if (!next) return static_cast<int>(j);
    found(next->Child);
    at = static_cast<std::uint64_t>(next - run->Slots.data());
  }
  return -1;
}

Resolution Set::Resolve(const Document* from, const Ref& ref) const {
  Resolution r;
  r.Target = target(from, ref, r.ID);
  if (r.Target && !ref.Parts.empty())
    r.Missing = findParts(*r.Target, ref.Parts, [&](const Entry* e) { r.Path.push_back(e); });
  return r;
}

Set::Reach Set::Reaches(const Document* from, const Ref& ref) const {
  Reach r;
  const Document* t = target(from, ref, r.ID);
  r.Found = t && (ref.Parts.empty() || findParts(*t, ref.Parts, [](const Entry*) {}) < 0);
  return r;
}

}  // namespace quarvel::doc
