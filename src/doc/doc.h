#ifndef QUARVEL_DOC_DOC_H_
#define QUARVEL_DOC_DOC_H_

// Documents bound to their kinds: every line an Entry that points to the
// schema element it instantiates, every value a typed Val. Built once by
// Build (build.h) and only read afterwards. Elements and args belong to the
// schema registry and are only pointed to.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/boxed.h"
#include "schema/schema.h"
#include "syntax/syntax.h"

namespace quarvel::profile {
class Registry;
}

namespace quarvel::doc {

struct PartRef {
  std::string Name;   // a part name such as "article"
  std::string Label;  // as written, such as "10"
};

// A reference to a document and, optionally, parts of it. A relative
// reference has no Kind and no Doc: it points into the citing document's
// default norm.
struct Ref {
  std::string Kind;
  std::string Doc;
  std::vector<PartRef> Parts;  // outermost first
  syntax::Pos Pos;

  // Doc, then " name label" per part; a leading blank is removed.
  std::string String() const;
};

// One typed value.
struct Val {
  std::string Type;  // the declared type; "ref" for references
  std::string Text;  // the token's text (a duration's amount); empty for refs and unresolved
  std::string Unit;  // duration and quantity
  std::optional<std::chrono::sys_days> Time;  // a date that is a real calendar day
  base::Boxed<doc::Ref> Ref;                  // references (few values are: kept off the record)
  bool Unresolved = false;
  syntax::Pos Pos;
};

// Values by declared name, iterated in ascending byte order of name, with
// the map interface that callers use. A sorted vector: a line holds a
// handful of values, and a node per value would cost more than the value.
class ValMap {
 public:
  using value_type = std::pair<std::string, Val>;
  using iterator = std::vector<value_type>::iterator;
  using const_iterator = std::vector<value_type>::const_iterator;

  iterator begin() { return v_.begin(); }
  iterator end() { return v_.end(); }
  const_iterator begin() const { return v_.begin(); }
  const_iterator end() const { return v_.end(); }
  bool empty() const { return v_.empty(); }
  std::size_t size() const { return v_.size(); }
  void reserve(std::size_t n) { v_.reserve(n); }

  iterator find(std::string_view name);
  const_iterator find(std::string_view name) const;
  bool contains(std::string_view name) const { return find(name) != end(); }
  std::size_t count(std::string_view name) const { return contains(name) ? 1 : 0; }
  // Stores val under name, replacing a value already there.
  std::pair<iterator, bool> insert_or_assign(std::string_view name, Val val);

 private:
  std::vector<value_type> v_;
};

// One line of a document.
struct Entry {
  Entry() = default;
  Entry(Entry&&) noexcept = default;
  Entry& operator=(Entry&&) noexcept = default;
  Entry(const Entry&) = default;
  Entry& operator=(const Entry&) = default;
  ~Entry();  // frees a tree of any depth without recursion

  const schema::Element* El = nullptr;
  std::string Key;            // items: the key as written; parts: the label
  std::vector<Val> Values;    // fields
  ValMap Args;                // lines and items, by declared arg name
  ValMap Options;             // lines and items, by option name
  std::string Note;           // fields: a trailing note "..."
  std::vector<Entry> Children;
  std::string Path;
  syntax::Pos Pos;

  // The first of Values, or null.
  const Val* Value() const;
  // The first child that is a field whose value has the role, or null.
  const Entry* FieldByRole(std::string_view role) const;
  // The first declared arg with the role present in Args, else the first
  // declared option with the role present in Options.
  std::optional<std::pair<const schema::Arg*, const Val*>> ArgByRole(std::string_view role) const;
  // The children whose element has the name, in order.
  std::vector<const Entry*> All(std::string_view name) const;
};

struct Pending;
struct Located;

struct Document {
  const schema::Element* Kind = nullptr;
  std::string ID;
  std::string File;
  syntax::Pos Pos;
  Entry Root;
  std::string DefaultLang;

  // The first value of the first top-level field with the role, or null.
  const Val* Role(std::string_view role) const;
  // Role(role)'s Text when it exists and is not unresolved; else "".
  std::string_view Text(std::string_view role) const;
  // Text("title"), or the id.
  std::string_view Title() const;
  // Text("lang"), else DefaultLang, else "en".
  std::string_view Lang() const;
  // The "start" value, else the "published" one, when present and resolved.
  const Val* Start() const;
  // The label of the document's subtype in lang, first character upper-cased,
  // or the kind's label.
  std::string KindLabel(std::string_view lang) const;
  // Every reference of the document, in tree order.
  std::vector<Located> Refs() const;
  // Calls f(entry, name, declaration, reference) for each reference, in the
  // order of Refs, copying nothing: for callers that only read them.
  template <typename F>
  void EachRef(F&& f) const;
};

// A value written as "unresolved".
struct Pending {
  std::string Doc;
  std::string Path;
  const schema::Element* El = nullptr;
  std::string Note;
  syntax::Pos Pos;
};

// A reference found in a document.
struct Located {
  std::string Path;
  std::string Name;
  const schema::Arg* Arg = nullptr;
  const doc::Ref* Ref = nullptr;
  const doc::Entry* Entry = nullptr;
};

template <typename F>
void Document::EachRef(F&& f) const {
  std::vector<const Entry*> stack{&Root};
  while (!stack.empty()) {
    const Entry* e = stack.back();
    stack.pop_back();
    if (e->El->Shape == schema::Shape::kField) {
      for (const Val& v : e->Values)
        if (v.Ref) f(*e, std::string_view(e->El->Name), e->El->Value, *v.Ref);
    }
    for (const ValMap* m : {&e->Args, &e->Options}) {
      const auto& decls = m == &e->Args ? e->El->Args : e->El->Options;
      for (const schema::Arg* a : decls)
        if (auto it = m->find(a->Name); it != m->end() && it->second.Ref)
          f(*e, std::string_view(a->Name), a, *it->second.Ref);
    }
    for (auto it = e->Children.rbegin(); it != e->Children.rend(); ++it) stack.push_back(&*it);
  }
}

// The outcome of resolving a reference.
struct Resolution {
  std::string ID;                     // the document pointed at, after the default
  const Document* Target = nullptr;   // null when not among the inputs
  std::vector<const Entry*> Path;     // the parts found, in order
  int Missing = -1;                   // index of the first part not found, or -1
};

// All documents of one compile.
class Set {
 public:
  Set() = default;
  ~Set();  // frees large sets on several threads
  Set(Set&&) = default;
  Set& operator=(Set&&) = default;
  Set(const Set&) = delete;
  Set& operator=(const Set&) = delete;

  const schema::Registry* Registry = nullptr;
  const profile::Registry* Profiles = nullptr;
  std::vector<Document> Docs;   // input order
  std::vector<doc::Pending> Pending;

  // The first document with that id, or null. Hashed.
  const Document* Doc(std::string_view id) const;
  // The target of ref seen from `from` (which may be null: no default).
  Resolution Resolve(const Document* from, const Ref& ref) const;

  // Builds the id and part indexes; called once when Docs is complete.
  void index();

 private:
  std::unordered_map<std::string_view, const Document*> byID;
  // The first part child of an entry by (entry, part name, label); the names
  // and labels are views into the entries and the registry.
  struct partKey {
    const Entry* Parent;
    std::string_view Name;
    std::string_view Label;
    bool operator==(const partKey&) const = default;
  };
  struct partHash {
    std::size_t operator()(const partKey& k) const noexcept;
  };
  using partMap = std::unordered_map<partKey, const Entry*, partHash>;
  // The documents whose parts share one table.
  static constexpr std::size_t kShardDocs = 256;
  std::vector<partMap> parts;  // table i: Docs[i * kShardDocs, (i + 1) * kShardDocs)
};

}  // namespace quarvel::doc

#endif
