/*
 * Answers lookups on the loaded schema and holds the type and role tables that the loader checks
 * words against. Lookups of values, children, options, kinds and modules go through hash indexes
 * filled during loading. A registry asks its own layer first and then the base it is layered over.
 */
#include "schema/schema.h"

#include <algorithm>

#include "base/utf8.h"

namespace quarvel::schema {

std::string_view String(Shape s) {
  switch (s) {
    case Shape::kKind: return "kind";
    case Shape::kField: return "field";
    case Shape::kLine: return "line";
    case Shape::kBlock: return "block";
    case Shape::kList: return "list";
    case Shape::kPart: return "part";
    case Shape::kItem: return "item";
  }
  // Reached only by a value outside the enumerators, since each of the seven returns above.
  return "";
}

std::span<const std::string_view> Types() {
  static constexpr std::string_view kTypes[] = {"text",         "ident",    "number", "date",
                                                "jurisdiction", "currency", "ref",    "duration",
                                                "quantity",     "enum"};
  // The array is static, so the returned span stays valid after the call.
  return kTypes;
}

std::span<const std::string_view> Roles() {
  static constexpr std::string_view kRoles[] = {"title",  "lang",     "scope",  "start", "end",
                                                "published", "verified", "source", "basis", "text",
                                                "id",     "note",     "subtype"};
  return kRoles;
}

namespace {
std::uint8_t IndexIn(std::span<const std::string_view> names, std::string_view name) {
  // Counting from one keeps 0 free for "not found": "text" is type 1, "enum" is type 10 and "id"
  // is role 11. An empty role therefore gets 0.
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<std::uint8_t>(i + 1);
  return 0;
}
}  // namespace

std::uint8_t TypeIndex(std::string_view type) { return IndexIn(Types(), type); }
std::uint8_t RoleIndex(std::string_view role) { return IndexIn(Roles(), role); }

std::string_view Labels::Get(std::string_view lang) const {
  // The view points into Texts, so it must not be kept past a change to that entry.
  if (auto it = Texts.find(lang); it != Texts.end()) return it->second;
  if (auto it = Texts.find(std::string_view("en")); it != Texts.end()) return it->second;
  return "";
}

const EnumValue* Arg::Value(std::string_view name) const {
  auto it = valueIndex.find(name);
  return it == valueIndex.end() ? nullptr : it->second;
}

std::vector<std::string> Arg::ValueNames() const {
  std::vector<std::string> out;
  out.reserve(Values.size());
  for (const EnumValue& v : Values) out.push_back(v.Name);
  return out;
}

const Element* Element::Child(std::string_view name) const {
  auto it = childIndex.find(name);
  return it == childIndex.end() ? nullptr : it->second;
}

std::vector<std::string> Element::ChildNames() const {
  std::vector<std::string> out;
  out.reserve(Children.size());
  for (const Element* c : Children) out.push_back(c->Name);
  return out;
}

const Arg* Element::Option(std::string_view name) const {
  auto it = optionIndex.find(name);
  return it == optionIndex.end() ? nullptr : it->second;
}

bool Element::MatchKey(const syntax::Value& key) const {
  if (Key == "any") return key.Kind == syntax::Kind::kIdent;
  if (Key == "number") return key.Kind == syntax::Kind::kNumber;
  return key.Kind == syntax::Kind::kIdent && key.Text == Key;
}

std::string Element::Label(std::string_view lang) const {
  std::string_view l = Labels.Get(lang);
  // An empty text stored for lang hides the English one: with es "" and en "Date", a field as_of
  // asked for in es gives "As of", not "Date".
  return l.empty() ? Humanize(Name) : std::string(l);
}

const Arg* ItemID(const Element* list) {
  if (list == nullptr || list->Shape != Shape::kList || list->Item == nullptr) return nullptr;
  // Computed on the first call and then reused; it is never 0, so args without a known role cannot
  // match.
  static const std::uint8_t kID = RoleIndex("id");
  for (const Arg* a : list->Item->Args)
    if (a->RoleID == kID) return a;
  return nullptr;
}

std::string Humanize(std::string_view name) {
  std::string s(name);
  std::replace(s.begin(), s.end(), '_', ' ');
  return base::UpperFirst(s);
}

Registry Registry::Over(const Registry& base) {
  Registry r;
  r.base_ = &base;
  return r;
}

const Element* Registry::Kind(std::string_view name) const {
  // The order of the layers cannot change the answer, because the loader calls this before
  // registering a kind and rejects a name found in either.
  if (auto it = kinds.find(name); it != kinds.end()) return it->second;
  return base_ ? base_->Kind(name) : nullptr;
}

const Module* Registry::moduleByID(std::string_view id) const {
  if (auto it = moduleIndex.find(id); it != moduleIndex.end()) return it->second;
  return base_ ? base_->moduleByID(id) : nullptr;
}

std::vector<std::string> Registry::KindNames() const {
  std::vector<std::string> out;
  // Reads base_->kinds directly, where Kind recurses, so it covers exactly two layers; that relies
  // on a base not being layered itself.
  out.reserve(kinds.size() + (base_ ? base_->kinds.size() : 0));
  for (const auto& [name, _] : kinds) out.emplace_back(name);
  // A name is registered in one layer only: the loader rejects a taken one.
  if (base_)
    for (const auto& [name, _] : base_->kinds) out.emplace_back(name);
  // Hash maps iterate in no fixed order, so only the sort makes the result repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

bool Registry::IsPartName(std::string_view name) const {
  return partNames.contains(name) || (base_ && base_->IsPartName(name));
}

Registry NewRegistry() { return Registry(); }

}  // namespace quarvel::schema
