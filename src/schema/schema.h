#ifndef QUARVEL_SCHEMA_SCHEMA_H_
#define QUARVEL_SCHEMA_SCHEMA_H_

// The in-memory form of what modules declare: kinds as trees of elements,
// the value declarations at their leaves, enum values and display labels.
// A Registry is filled by Registry::Add (load.cc) and only read afterwards.
// Every Element and Arg lives in the registry's arenas, so a pointer to one
// stays valid for as long as the registry, however much it grows, and freeing
// a tree of any depth needs no recursion.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "diag/diagnostic.h"
#include "syntax/syntax.h"

namespace quarvel::schema {

// The seven shapes of an element; String gives the keyword that declares it.
enum class Shape { kKind = 0, kField = 1, kLine = 2, kBlock = 3, kList = 4, kPart = 5, kItem = 6 };

// "kind", "field", "line", "block", "list", "part" or "item".
std::string_view String(Shape s);

// The ten value types and the thirteen roles, in the order of the "types: "
// and "roles: " hints.
std::span<const std::string_view> Types();
std::span<const std::string_view> Roles();
// 1 + the index of type in Types(), or 0 when it is none of them.
std::uint8_t TypeIndex(std::string_view type);
// 1 + the index of role in Roles(), or 0 when it is none of them.
std::uint8_t RoleIndex(std::string_view role);

// Display texts by language code.
struct Labels {
  std::map<std::string, std::string, std::less<>> Texts;

  // The text stored for lang when there is one (even an empty one); else the
  // text stored for "en"; else "".
  std::string_view Get(std::string_view lang) const;
  void Set(std::string lang, std::string text) { Texts[std::move(lang)] = std::move(text); }
  bool empty() const { return Texts.empty(); }
};

struct EnumValue {
  std::string Name;  // the word written in documents
  schema::Labels Labels;
};

// The declaration of one value: a field's value, a positional arg or a named
// option.
struct Arg {
  std::string Name;
  std::string Type;               // one of Types()
  std::vector<EnumValue> Values;  // enum only, declaration order; names may repeat
  std::string Target;             // ref: the kind the referenced document must have
  std::string Refers;             // text, ident: a list of the same kind naming the ids
  bool Required = false;
  bool Recommended = false;
  bool Unique = false;  // args of items: no two items share the value
  bool Many = false;    // fields: several values on one line
  std::string Role;     // empty or (normally) one of Roles()
  // TypeIndex(Type) and RoleIndex(Role), prepared by the loader so that
  // values and lookups by role compare a byte, not a name.
  std::uint8_t TypeID = 0;
  std::uint8_t RoleID = 0;
  schema::Labels Labels;
  syntax::Pos Pos;

  // The first enum value named name, or null. Hashed.
  const EnumValue* Value(std::string_view name) const;
  // The names of Values, in declaration order.
  std::vector<std::string> ValueNames() const;

 private:
  friend class loader;
  friend class Registry;
  std::unordered_map<std::string_view, const EnumValue*> valueIndex;  // first of each name
};

// One node of a kind's tree. Which members a shape uses:
//   kind   Name, Children (fields, lines, blocks, lists, parts), Labels, Notice
//   field  Name, Value, Required and Recommended (copied from Value), Labels
//          (a copy of Value->Labels); Many stays false
//   line   Name, Args, Options, Required, Recommended, Many, Labels
//   block  Name, Children (fields), Required, Recommended, Many, Labels
//   list   Name, Item, Required, Recommended, Numbered, Labels
//   part   Name, Children (fields and parts), Labels, Short
//   item   Name (= Key), Key, Args, Options, Labels
// Module and Pos are set on every element. Children have distinct names, and
// so have the args and options of one line or item together.
//
// At most kMaxDeclared args and as many options per element: a document's
// value names its declaration by its index, in 21 bits.
inline constexpr std::size_t kMaxDeclared = (std::size_t{1} << 21) - 1;

struct Element {
  std::string Name;
  schema::Shape Shape = Shape::kKind;
  const Arg* Value = nullptr;
  std::vector<const Arg*> Args;
  std::vector<const Arg*> Options;
  std::vector<const Element*> Children;
  const Element* Item = nullptr;
  std::string Key;  // items: "any", "number" or a keyword
  bool Required = false;
  bool Recommended = false;
  bool Many = false;
  bool Numbered = false;
  schema::Labels Labels;
  schema::Labels Short;
  schema::Labels Notice;
  std::string Module;  // id of the declaring module
  syntax::Pos Pos;

  // The child named name, or null. Hashed.
  const Element* Child(std::string_view name) const;
  // The names of Children, in declaration order.
  std::vector<std::string> ChildNames() const;
  // The option named name, or null. Hashed.
  const Arg* Option(std::string_view name) const;
  // For an item: whether a document line with this key token is one of its
  // lines. "any" takes any identifier, "number" any number, a keyword only
  // an identifier equal to it; strings and dates never match.
  bool MatchKey(const syntax::Value& key) const;
  // Labels.Get(lang), or Humanize(Name) when that is empty.
  std::string Label(std::string_view lang) const;

 private:
  friend class loader;
  friend class Registry;
  std::unordered_map<std::string_view, const Element*> childIndex;
  std::unordered_map<std::string_view, const Arg*> optionIndex;
};

// For a list element: the first arg of its item whose role is "id"; null for
// anything else, or a list without item.
const Arg* ItemID(const Element* list);

// name with "_" as " " and its first character upper-cased (as_of: "As of").
std::string Humanize(std::string_view name);

// One loaded module.
struct Module {
  std::string ID;
  std::string Version;
  std::string Title;
  bool Builtin = false;
  std::string File;                    // the source name it was loaded from
  std::vector<const Element*> Kinds;   // registered kinds, declaration order
  syntax::Pos Pos;
};

// The modules of a registry in load order: those of the registry it is
// layered over (if any), then its own. Views the registry's storage: the
// list and its iterators are valid while the registry lives unchanged.
class ModuleList {
  using Modules = std::deque<schema::Module>;

 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = schema::Module;
    using difference_type = std::ptrdiff_t;
    using pointer = const schema::Module*;
    using reference = const schema::Module&;
    iterator() = default;
    reference operator*() const { return At(base_, own_, at_); }
    pointer operator->() const { return &At(base_, own_, at_); }
    iterator& operator++() {
      ++at_;
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++at_;
      return old;
    }
    bool operator==(const iterator& o) const { return at_ == o.at_; }

   private:
    friend class ModuleList;
    iterator(const Modules* base, const Modules* own, std::size_t at) : base_(base), own_(own), at_(at) {}
    const Modules* base_ = nullptr;
    const Modules* own_ = nullptr;
    std::size_t at_ = 0;
  };

  std::size_t size() const { return baseSize() + own_->size(); }
  bool empty() const { return size() == 0; }
  const schema::Module& operator[](std::size_t i) const { return At(base_, own_, i); }
  const schema::Module& front() const { return (*this)[0]; }
  const schema::Module& back() const { return (*this)[size() - 1]; }
  iterator begin() const { return iterator(base_, own_, 0); }
  iterator end() const { return iterator(base_, own_, size()); }

 private:
  friend class Registry;
  ModuleList(const Modules* base, const Modules* own) : base_(base), own_(own) {}
  std::size_t baseSize() const { return base_ ? base_->size() : 0; }
  static const schema::Module& At(const Modules* base, const Modules* own, std::size_t i) {
    const std::size_t n = base ? base->size() : 0;
    return i < n ? (*base)[i] : (*own)[i - n];
  }
  const Modules* base_;  // null when the registry is not layered
  const Modules* own_;
};

// Every module and kind of one compile. Move-only: elements point into its
// arenas.
class Registry {
 public:
  Registry() = default;
  Registry(Registry&&) = default;
  Registry& operator=(Registry&&) = default;
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // An empty registry layered over base: it answers as if base's modules had
  // been added to it first, and Add adds to it alone, so base is shared
  // read-only by every registry over it (each compile starts from the
  // built-in modules loaded once). base must not itself be layered, must
  // outlive the registry and must not change while it lives.
  static Registry Over(const Registry& base);

  // Loads one top-level "module" node with its nested lines; file becomes
  // Module::File, builtin Module::Builtin. Returns its diagnostics (E_SCHEMA,
  // E_SCHEMA_DUP), empty when all is well. A module is added unless its
  // module line is malformed or its id is taken; a kind whose name is taken
  // is reported and left out, so nothing loaded earlier is ever replaced.
  // Positions in the model view node's source name, which must outlive the
  // registry. Never recurses deeper than a fixed bound, whatever the input.
  diag::List Add(const syntax::Node& node, std::string_view file, bool builtin);

  // Loaded modules, in load order.
  ModuleList Modules() const { return ModuleList(base_ ? &base_->modules : nullptr, &modules); }

  // The kind registered under exactly name, or null.
  const Element* Kind(std::string_view name) const;
  // Every registered kind name, in ascending byte order. Builds a fresh list
  // each call: callers that need it often keep one.
  std::vector<std::string> KindNames() const;
  // Whether name is the name of a part declared at any depth of any kind
  // read so far (also of a kind then rejected as a duplicate).
  bool IsPartName(std::string_view name) const;

 private:
  friend class loader;
  const Registry* base_ = nullptr;  // read-only lower layer, or null
  std::deque<schema::Module> modules;
  std::deque<Element> elements;  // arena of every element ever created
  std::deque<Arg> args;          // arena of every declaration ever created
  // Keys view names held by the arenas above.
  std::unordered_map<std::string_view, const schema::Module*> moduleIndex;
  std::unordered_map<std::string_view, const Element*> kinds;
  std::unordered_set<std::string_view> partNames;

  // The module registered under id in either layer, or null.
  const schema::Module* moduleByID(std::string_view id) const;
};

// An empty registry.
Registry NewRegistry();

}  // namespace quarvel::schema

#endif
