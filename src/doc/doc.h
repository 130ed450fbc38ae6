#ifndef QUARVEL_DOC_DOC_H_
#define QUARVEL_DOC_DOC_H_

// Documents bound to their kinds: every line an Entry that points to the
// schema element it instantiates, every value a typed Val. Built once by
// Build (build.h) and only read afterwards. Elements and args belong to the
// schema registry and are only pointed to.

#include <chrono>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/arena.h"
#include "schema/schema.h"
#include "syntax/syntax.h"

namespace quarvel::profile {
class Registry;
}

namespace quarvel::doc {

using base::Arena;
using base::Span;

// A place in a source, as syntax::Pos is, in two thirds of its size: the file
// name is viewed through one record per file, kept in the set's arena.
struct Where {
  Where() = default;
  Where(const std::string_view* file, int line, int col) : file_(file), Line(line), Col(col) {}

  std::string_view File() const { return file_ ? *file_ : std::string_view(); }
  syntax::Pos pos() const { return syntax::Pos{File(), Line, Col}; }
  operator syntax::Pos() const { return pos(); }
  std::string String() const { return pos().String(); }

 private:
  const std::string_view* file_ = nullptr;

 public:
  int Line = 0;
  int Col = 0;
};

// A line and column in the file of the document that holds it: what entries
// and values keep of their place (Document::At gives the whole position).
struct Spot {
  int Line = 0;
  int Col = 0;
};

// A declared value type, one of schema::Types(), in one byte; it reads as its
// name. A name that is not a type reads as "".
class TypeName {
 public:
  TypeName() = default;
  // Implicit: a type is set and read like the name it stands for.
  TypeName(std::string_view name);
  TypeName(const std::string& name) : TypeName(std::string_view(name)) {}
  TypeName(const char* name) : TypeName(std::string_view(name)) {}
  // The declared type of a, through the index its loader prepared.
  static TypeName Of(const schema::Arg& a) {
    if (a.TypeID == 0) return TypeName(a.Type);  // not from the loader
    TypeName t;
    t.id_ = a.TypeID;
    return t;
  }
  std::string_view str() const;
  operator std::string_view() const { return str(); }
  bool empty() const { return id_ == 0; }
  friend bool operator==(TypeName a, std::string_view b) { return a.str() == b; }

 private:
  std::uint8_t id_ = 0;  // 1 + the index in schema::Types(), or 0
};

// One part a reference names. Its texts keep a pointer and a 32-bit size
// each: 24 bytes.
class PartRef {
 public:
  PartRef() = default;
  // Views name and label, which must outlive it.
  PartRef(std::string_view name, std::string_view label)
      : name_(name.data()), label_(label.data()),
        nameSize_(static_cast<std::uint32_t>(name.size())), labelSize_(static_cast<std::uint32_t>(label.size())) {}
  std::string_view Name() const { return std::string_view(name_, nameSize_); }    // a part name such as "article"
  std::string_view Label() const { return std::string_view(label_, labelSize_); }  // as written, such as "10"

 private:
  const char* name_ = nullptr;
  const char* label_ = nullptr;
  std::uint32_t nameSize_ = 0;
  std::uint32_t labelSize_ = 0;
};
static_assert(sizeof(PartRef) == 24);

// A reference to a document and, optionally, parts of it. A relative
// reference has no Kind and no Doc: it points into the citing document's
// default norm. Its kind keeps a pointer and a 32-bit size, and its place
// is in the citing document's file (Document::At gives the whole position).
// 48 bytes.
struct Ref {
  std::string_view Doc;
  std::string_view Kind() const { return std::string_view(kind_, kindSize_); }
  // Views kind, which must live as long as the reference.
  void SetKind(std::string_view kind) {
    kind_ = kind.data();
    kindSize_ = static_cast<std::uint32_t>(kind.size());
  }

 private:
  const char* kind_ = nullptr;
  std::uint32_t kindSize_ = 0;

 public:
  Span<const PartRef> Parts;  // outermost first
  Spot Pos;

  // Doc, then " name label" per part; a leading blank is removed.
  std::string String() const;
};
static_assert(sizeof(Ref) == 48);

// One typed value. Its texts view the parsed source or the set's arena. A
// value holds at most one of a reference, a unit and a day, reached through
// the storage its text keeps: a reference has no text, so its pointer takes the
// text's; a unit's text and a day are kept in the arena right before a copy
// of the value's text. An arg or option names itself by the index of its
// declaration, in the bits a byte's alignment leaves. 24 bytes: there is one
// per value of the input.
struct Val {
  // The token's text (a duration's amount); empty for refs and unresolved.
  std::string_view Text() const { return std::string_view(text_, textSize_); }
  // Sets the text, whose bytes must live as long as the value; drops the
  // reference, unit or day held before.
  void SetText(std::string_view t) {
    text_ = t.data();
    textSize_ = static_cast<std::uint32_t>(t.size());
    held_ = kNone;
  }

 private:
  const char* text_ = nullptr;  // the text, or the reference (held_ == kRef)
  std::uint32_t textSize_ = 0;

 public:
  Spot Pos;
  TypeName Type;  // the declared type; "ref" for references
  bool Unresolved : 1 = false;

  // The reference of a ref value, else null.
  const doc::Ref* Ref() const { return held_ == kRef ? reinterpret_cast<const doc::Ref*>(text_) : nullptr; }
  // The unit of a duration or quantity, else "".
  std::string_view Unit() const {
    if (held_ != kUnit) return std::string_view();
    const char* unit;
    std::uint32_t size;
    std::memcpy(&unit, text_ - kUnitHead, sizeof unit);
    std::memcpy(&size, text_ - sizeof size, sizeof size);
    return std::string_view(unit, size);
  }
  // The day of a date that is a real calendar day.
  std::optional<std::chrono::sys_days> Time() const {
    if (held_ != kTime) return std::nullopt;
    std::int32_t days;
    std::memcpy(&days, text_ - sizeof days, sizeof days);
    return std::chrono::sys_days(std::chrono::days(days));
  }
  // Sets the reference, which must live as long as the value; the text
  // becomes "".
  void SetRef(const doc::Ref* r) {
    held_ = r ? kRef : kNone;
    text_ = reinterpret_cast<const char*>(r);
    textSize_ = 0;
  }
  // Sets the unit, whose bytes must live as long as the value, keeping the
  // text (set first) as a copy in arena.
  void SetUnit(std::string_view unit, Arena& arena) {
    const char* data = unit.data();
    const auto size = static_cast<std::uint32_t>(unit.size());
    char* p = head(kUnitHead, arena);
    std::memcpy(p, &data, sizeof data);
    std::memcpy(p + sizeof data, &size, sizeof size);
    held_ = kUnit;
  }
  // Sets the day, keeping the text (set first) as a copy in arena.
  void SetTime(std::chrono::sys_days d, Arena& arena) {
    const auto days = static_cast<std::int32_t>(d.time_since_epoch().count());
    std::memcpy(head(sizeof days, arena), &days, sizeof days);
    held_ = kTime;
  }
  // An arg's or option's declaration: its index among the args or the
  // options of its entry's element. At most kMaxDecl.
  std::size_t Decl() const { return (std::size_t{declHigh_} << 16) | declLow_; }
  void SetDecl(std::size_t i) {
    declLow_ = static_cast<std::uint16_t>(i);
    declHigh_ = static_cast<std::uint8_t>(i >> 16);
  }
  static constexpr std::size_t kMaxDecl = (std::size_t{1} << 21) - 1;
  static_assert(schema::kMaxDeclared <= kMaxDecl + 1, "every declaration's index fits");

 private:
  friend struct Entry;  // keeps a field's values and note in a value's storage
  enum : std::uint8_t { kNone, kRef, kUnit, kTime };
  static constexpr std::size_t kUnitHead = sizeof(const char*) + sizeof(std::uint32_t);
  // Copies the text into arena behind n bytes of space, returned, and views
  // the copy.
  char* head(std::size_t n, Arena& arena) {
    char* p = arena.Make<char>(n + textSize_);
    if (textSize_ != 0) std::memcpy(p + n, text_, textSize_);
    text_ = p + n;
    return p;
  }
  std::uint8_t held_ : 2 = kNone;
  std::uint8_t declHigh_ : 5 = 0;
  std::uint16_t declLow_ = 0;
};
static_assert(sizeof(Val) == 24);

// The args or the options of a line or item, by declared name, iterated in
// ascending byte order of name: a sorted run of values in the set's arena
// (a line holds a handful, and a node per value would cost more than the
// value), each naming itself by its index in decls.
class ValMap {
 public:
  using value_type = Val;
  using iterator = const Val*;
  using const_iterator = const Val*;

  ValMap() = default;
  // Views values already sorted by name, without repeats, whose Decl
  // indexes decls; both must outlive the map.
  ValMap(Span<const Val> sorted, const std::vector<const schema::Arg*>& decls)
      : v_(sorted), decls_(decls.data()) {}

  const_iterator begin() const { return v_.begin(); }
  const_iterator end() const { return v_.end(); }
  bool empty() const { return v_.empty(); }
  std::size_t size() const { return v_.size(); }

  // The name of one of the map's values, viewed through its declaration.
  const std::string& Name(const Val& v) const { return decls_[v.Decl()]->Name; }
  const_iterator find(std::string_view name) const;
  bool contains(std::string_view name) const { return find(name) != end(); }
  std::size_t count(std::string_view name) const { return contains(name) ? 1 : 0; }

 private:
  Span<const Val> v_;
  const schema::Arg* const* decls_ = nullptr;
};

// One line of a document. Everything it holds is in the set's arena, so it
// is trivially destroyed: a tree of any depth goes with the arena. What a
// line holds depends on its element's shape: a field values and a note, a
// line args and options, an item its key, args and options, a part its label
// and children, a block, list or kind children. Those share one slot (40
// bytes in all: there is one entry per line of input); a field's one value
// without a note, as most fields are, is the slot itself. Reading what the
// shape does not hold gives an empty run.
struct Entry {
  Entry() : r_() {}

  const schema::Element* El = nullptr;
  Spot Pos;

  // Items: the key as written; parts: the label; else "".
  std::string_view Key() const {
    return El && (El->Shape == schema::Shape::kItem || El->Shape == schema::Shape::kPart)
               ? std::string_view(r_.t, r_.bn)
               : std::string_view();
  }
  const Span<const Val> Values() const {  // fields
    if (!holds(kFieldSlot)) return Span<const Val>();
    if (v_.Pos.Line != 0) return Span<const Val>(&v_, 1);
    const fieldRun* f = run();
    return f ? Span<const Val>(f->Vals, f->Count) : Span<const Val>();
  }
  const ValMap Args() const {  // lines and items, by declared arg name
    if (!holds(kLineSlot)) return ValMap();
    const lineRun r = lines();
    return ValMap(Span<const Val>(r.Vals, r.Args), El->Args);
  }
  const ValMap Options() const {  // lines and items, by option name
    if (!holds(kLineSlot)) return ValMap();
    const lineRun r = lines();
    return ValMap(Span<const Val>(r.Vals + r.Args, r.Options), El->Options);
  }
  const Span<const Entry> Children() const {
    return holds(kChildSlot) ? Span<const Entry>(static_cast<const Entry*>(r_.a), r_.an) : Span<const Entry>();
  }
  // A field's trailing note "...", else "".
  std::string_view Note() const {
    if (!holds(kFieldSlot) || v_.Pos.Line != 0) return std::string_view();
    const fieldRun* f = run();
    return f ? std::string_view(f->Note, f->NoteSize) : std::string_view();
  }

  // The setters need El set; each keeps what it is given only for the shapes
  // that hold it.
  // A field's values and note (whose bytes must live as long as the entry),
  // copied into the entry, or into arena when there is more than one value
  // or a note. A value whose line is 0 (the slot's mark of a copy in arena)
  // is copied into arena too.
  void SetField(Span<const Val> values, std::string_view note, Arena& arena) {
    if (!holds(kFieldSlot)) return;
    if (values.size() == 1 && note.empty() && values[0].Pos.Line != 0) {
      v_ = values[0];
      return;
    }
    v_ = Val();
    if (values.empty() && note.empty()) return;
    fieldRun* f = arena.Make<fieldRun>(1);
    *f = fieldRun{arena.CopyOf(std::span<const Val>(values.data(), values.size())), note.data(),
                  static_cast<std::uint32_t>(values.size()), static_cast<std::uint32_t>(note.size())};
    v_.text_ = reinterpret_cast<const char*>(f);
  }
  // args and options, each sorted by name, one after the other in run.
  // The counts share one word; a line with 65535 args or options or more
  // keeps them in a record in arena instead.
  void SetArgsAndOptions(Span<const Val> run, std::size_t args, Arena& arena) {
    if (!holds(kLineSlot)) return;
    const std::size_t options = run.size() - args;
    if (args < kWide16 && options < kWide16) {
      r_.a = run.data();
      r_.an = static_cast<std::uint32_t>(args | (options << 16));
      return;
    }
    lineRun* r = arena.Make<lineRun>(1);
    *r = lineRun{run.data(), static_cast<std::uint32_t>(args), static_cast<std::uint32_t>(options)};
    r_.a = r;
    r_.an = kWide;
  }
  void SetChildren(Span<const Entry> c) {
    if (!holds(kChildSlot)) return;
    r_.a = c.data();
    r_.an = static_cast<std::uint32_t>(c.size());
  }
  // Sets the key of an item or the label of a part; its bytes must live as
  // long as the entry.
  void SetKey(std::string_view key) {
    if (El && (El->Shape == schema::Shape::kItem || El->Shape == schema::Shape::kPart)) {
      r_.t = key.data();
      r_.bn = static_cast<std::uint32_t>(key.size());
    }
  }

  // The first of Values, or null.
  const Val* Value() const;
  // The first child that is a field whose value has the role, or null.
  const Entry* FieldByRole(std::string_view role) const;
  // The first declared arg with the role present in Args, else the first
  // declared option with the role present in Options.
  std::optional<std::pair<const schema::Arg*, const Val*>> ArgByRole(std::string_view role) const;
  // The children whose element has the name, in order.
  std::vector<const Entry*> All(std::string_view name) const;

 private:
  enum Slot { kFieldSlot, kLineSlot, kChildSlot, kNoSlot };
  static Slot slotOf(schema::Shape s) {
    switch (s) {
      case schema::Shape::kField: return kFieldSlot;
      case schema::Shape::kLine:
      case schema::Shape::kItem: return kLineSlot;
      case schema::Shape::kKind:
      case schema::Shape::kBlock:
      case schema::Shape::kList:
      case schema::Shape::kPart: return kChildSlot;
    }
    return kNoSlot;
  }
  bool holds(Slot r) const { return El && slotOf(El->Shape) == r; }
  // A line's or item's args and options, one after the other.
  struct lineRun {
    const Val* Vals;
    std::uint32_t Args;
    std::uint32_t Options;
  };
  // A field's values and note when they are not one value alone: kept in
  // the arena, and pointed to by the text of a value on line 0.
  struct fieldRun {
    const Val* Vals;
    const char* Note;
    std::uint32_t Count;
    std::uint32_t NoteSize;
  };
  const fieldRun* run() const { return reinterpret_cast<const fieldRun*>(v_.text_); }
  static constexpr std::size_t kWide16 = 0xFFFF;
  static constexpr std::uint32_t kWide = 0xFFFFFFFF;  // r_.an when r_.a is a lineRun
  lineRun lines() const {
    if (r_.an != kWide) return lineRun{static_cast<const Val*>(r_.a), r_.an & 0xFFFF, r_.an >> 16};
    return *static_cast<const lineRun*>(r_.a);
  }
  // The slot of lines, items and containers.
  struct lineSlot {
    const void* a;  // args and options (or their lineRun), or children
    const char* t;  // the key or the label
    // The count of a's children; for lines and items, the args' count in
    // the low half and the options' in the high one, or kWide.
    std::uint32_t an;
    std::uint32_t bn;  // t's size
  };
  union {
    lineSlot r_;
    Val v_;  // fields: the one value, or on line 0 a fieldRun
  };
};
static_assert(sizeof(Entry) == 40);
static_assert(std::is_trivially_copyable_v<Entry> && std::is_trivially_destructible_v<Entry>);

// The path of child under a parent whose path is parent ("" for a root):
// "parent.name" for fields, lines, blocks and lists; "parent[key]" for items,
// "parent[key id]" when the item's first declared arg has the role id and was
// given as a quoted text; "parent.name label" for parts.
std::string ChildPath(std::string_view parent, const Entry& child);
// Makes path, the path of child's parent, ChildPath(path, child) in place:
// for callers that keep a path and its capacity from one child to the next.
void AppendChildPath(std::string& path, const Entry& child);

struct Pending;
struct Located;

struct Document {
  const schema::Element* Kind = nullptr;
  std::string_view ID;    // views the source, or the set's arena for an escaped id
  std::string_view File;  // the name of its source, which positions view too
  Where Pos;
  Entry Root;
  std::string_view DefaultLang;  // the language of its jurisdiction's profile, viewed in the set's profiles

  // The whole position of a place in the document.
  syntax::Pos At(Spot s) const { return syntax::Pos{Pos.File(), s.Line, s.Col}; }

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
  // Every reference of the document, in tree order, with its entry's path.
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
  std::vector<const Entry*> stack;
  stack.reserve(32);  // a document's tree is wide rather than deep: one allocation, usually
  stack.push_back(&Root);
  while (!stack.empty()) {
    const Entry* e = stack.back();
    stack.pop_back();
    const schema::Shape shape = e->El->Shape;
    if (shape == schema::Shape::kField) {
      for (const Val& v : e->Values())
        if (v.Ref()) f(*e, std::string_view(e->El->Name), e->El->Value, *v.Ref());
    } else if (shape == schema::Shape::kLine || shape == schema::Shape::kItem) {
      for (bool args : {true, false}) {
        const ValMap m = args ? e->Args() : e->Options();
        const auto& decls = args ? e->El->Args : e->El->Options;
        for (const schema::Arg* a : decls)
          if (auto it = m.find(a->Name); it != m.end() && it->Ref()) f(*e, std::string_view(a->Name), a, *it->Ref());
      }
    }
    const Span<const Entry> kids = e->Children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(&*it);
  }
}

// The entries a reference's parts reach, in order: a reference names a few
// parts, so up to four are kept in place and only more take the heap.
class EntryPath {
 public:
  void push_back(const Entry* e) {
    if (n_ < kInline) {
      in_[n_++] = e;
      return;
    }
    if (n_ == kInline) more_.assign(in_, in_ + kInline);
    more_.push_back(e);
    ++n_;
  }
  const Entry* const* begin() const { return n_ <= kInline ? in_ : more_.data(); }
  const Entry* const* end() const { return begin() + n_; }
  std::size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  const Entry* operator[](std::size_t i) const { return begin()[i]; }
  const Entry* back() const { return begin()[n_ - 1]; }

 private:
  static constexpr std::size_t kInline = 4;
  const Entry* in_[kInline] = {};
  std::size_t n_ = 0;
  std::vector<const Entry*> more_;
};

// The outcome of resolving a reference. Its texts view the set.
struct Resolution {
  std::string_view ID;                // the document pointed at, after the default
  const Document* Target = nullptr;   // null when not among the inputs
  EntryPath Path;                     // the parts found, in order
  int Missing = -1;                   // index of the first part not found, or -1
};

// All documents of one compile.
class Set {
 public:
  Set() = default;
  Set(Set&&) = default;
  Set& operator=(Set&&) = default;
  Set(const Set&) = delete;
  Set& operator=(const Set&) = delete;

  const schema::Registry* Registry = nullptr;
  const profile::Registry* Profiles = nullptr;
  std::vector<Document> Docs;   // input order
  std::vector<doc::Pending> Pending;
  // Holds the documents' entries, values and the texts they do not view in
  // the parsed sources. Moving the set keeps them in place.
  doc::Arena Arena;

  // The first document with that id, or null. Hashed.
  const Document* Doc(std::string_view id) const;
  // Whether Docs[i] has the id of a document before it, so that Doc gives
  // another. Noted by index().
  bool Repeated(std::size_t i) const;
  // The target of ref seen from `from` (which may be null: no default).
  Resolution Resolve(const Document* from, const Ref& ref) const;
  // What Resolve(from, ref) finds, without the entries it reaches: the id
  // after the default, and whether that document and every part are found.
  struct Reach {
    std::string_view ID;
    bool Found = false;
  };
  Reach Reaches(const Document* from, const Ref& ref) const;
  // The id that a reference from `from` which names no document resolves
  // to: that of from's first basis field, or "".
  std::string_view DefaultID(const Document& from) const;

  // Builds the id and part indexes; called once when Docs is complete.
  void index();

  // Moves more's documents, pending values and arena to the end of this
  // set; views into them stay valid. index() is to be called afterwards.
  void Append(Set&& more);
  // Append without taking more's records: copies of its documents and of
  // its part tables are added, which go on viewing its arena, so more must
  // outlive this set, unchanged (its pending values are not copied).
  // index() is to be called afterwards.
  void View(const Set& more);
  // For each (first, more) of parts, puts copies of more's documents in
  // place of those at [first, first + more.Docs.size()), as View would have
  // added them, keeping the set indexed. The documents replaced must have
  // been added by one View of a builder's set, which more also is, and have
  // the same ids, in order (their records may be gone: they are not read).
  // False, changing nothing, when the set is not made that way: View and
  // index() again.
  bool Replace(std::span<const std::pair<std::size_t, const Set*>> parts);

 private:
  friend class builder;  // records the parts and defaults as it builds
  friend class Builder;  // seals them

  // The first document of each id: an open addressing table of (hash,
  // document) with a power of two slots, at most half used, so that a lookup
  // compares ids only on a matching hash.
  struct idSlot {
    std::uint64_t Hash = 0;
    const Document* Doc = nullptr;
  };
  static std::uint64_t idHash(std::string_view id);
  std::vector<idSlot> byID;
  // The first part child of an entry by (entry, part name, label), in open
  // addressing tables at most three quarters used, one per run of documents
  // a builder made: each is made in the builder's thread while its entries
  // are in cache, kept in the set's arena, and moved whole when sets are
  // joined. An entry is named in its run's table by its key: the index of
  // the slot that holds it, or for a document's root, whose place is known
  // only once the set is, rootKey(the document's index in its run); a
  // lookup for a reference's next part starts from the slot found for the
  // one before. A slot holds the child and its parent's key, compared
  // before the child is read to confirm its name and label. 16 bytes.
  struct partSlot {
    const Entry* Child = nullptr;
    std::uint64_t Parent = 0;
  };
  static_assert(sizeof(partSlot) == 16);
  struct partRun {
    std::size_t FirstDoc = 0;
    Span<const partSlot> Slots;
  };
  static constexpr std::uint64_t kRootKey = std::uint64_t{1} << 63;
  static std::uint64_t rootKey(std::size_t doc) { return kRootKey | doc; }
  // A hash of a part's name and label, folded to 32 bits; partHash mixes it
  // with the parent's key.
  static std::uint32_t textHash(std::string_view name, std::string_view label);
  static std::size_t partHash(std::uint64_t parent, std::uint32_t text);
  // The first slot to look at for hash h in a table of size slots.
  static std::size_t slotOf(std::size_t h, std::size_t size) {
    return static_cast<std::size_t>((static_cast<unsigned __int128>(h) * size) >> 64);
  }
  // A labelled part found in a document: its entry, the document's index in
  // Docs and its parent, as the index of the parent's partOf among the
  // run's, or kOnRoot. Only parts a lookup can reach are recorded: those
  // whose parent is the root or a recorded part.
  struct partOf {
    const Entry* Child;
    std::size_t Doc;
    std::size_t Parent;
  };
  static constexpr std::size_t kOnRoot = ~std::size_t{0};
  // A run for documents [first, Docs.size()) from their parts in tree order.
  void addRun(std::size_t first, std::span<const partOf> parts);
  // Seals the parts a builder recorded into a run; called by the builder.
  void sealParts();
  // Adds more's part runs and basis ids after this set's, before its
  // documents are added; drops them all when either set's runs do not
  // cover every one of its documents.
  void joinRuns(const Set& more);
  // The slot of run that holds the part child, by name and label, of the
  // entry whose key is parent; or null.
  static const partSlot* part(const partRun& run, std::uint64_t parent, std::string_view name,
                              std::string_view label);
  // The document ref names seen from `from`, or null; its id, after the
  // default, goes to id.
  const Document* target(const Document* from, const Ref& ref, std::string_view& id) const;
  // Looks up parts under target in turn, calling found(entry) for each one
  // found; returns the index of the first not found, or -1.
  template <typename F>
  int findParts(const Document& target, Span<const PartRef> parts, F&& found) const;
  std::vector<partRun> partRuns;
  std::size_t partDocs = 0;             // the leading documents the runs cover
  std::vector<partOf> pendingParts;     // recorded by the builder, not yet sealed
  std::vector<std::string_view> basisIDs;  // per covered document, from the builder
  // Per document (by index in Docs): the id its first basis field names
  // ("" without one) and that document, or null; relative references
  // resolve through them.
  struct basis {
    std::string_view ID;
    const Document* Target = nullptr;
    std::uint32_t Run = 0;  // index in partRuns of the run that covers it, or partRuns.size()
    bool Repeated = false;  // an earlier document has its id
  };
  std::vector<basis> bases;
  // The basis noted by index() for from, when it is one of Docs; else null.
  const basis* basisOf(const Document& from) const;
};

}  // namespace quarvel::doc

#endif
