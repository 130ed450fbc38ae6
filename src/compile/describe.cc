#include "compile/describe.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include <fmt/format.h>

#include "base/parallel.h"
#include "base/quote.h"

namespace quarvel::compile {

namespace {

// A row's texts as views of the compile: the document, its kind and the
// profiles, or a Summary::Document.
struct RowView {
  std::string_view Kind, Module, ID, Title, File;
  int Line = 0;
  std::string_view Scope, Place, Lang, Calendar, Published, Start, End, Verified;
};

RowView View(const Result& r, const doc::Document& d) {
  // The row's roles, found as Document::Text finds each (the first
  // top-level field with the role, its first value unless unresolved), in
  // one pass over the top-level lines.
  static const std::uint8_t kTitle = schema::RoleIndex("title"), kScope = schema::RoleIndex("scope"),
                            kLang = schema::RoleIndex("lang"), kPublished = schema::RoleIndex("published"),
                            kStart = schema::RoleIndex("start"), kEnd = schema::RoleIndex("end"),
                            kVerified = schema::RoleIndex("verified");
  std::string_view title, scope, lang, published, start, end, verified;
  unsigned seen = 0;  // a bit per role: its first field was found
  for (const doc::Entry& c : d.Root.Children()) {
    if (c.El->Shape != schema::Shape::kField || !c.El->Value) continue;
    const std::uint8_t role = c.El->Value->RoleID;
    std::string_view* text = role == kTitle       ? &title
                             : role == kScope     ? &scope
                             : role == kLang      ? &lang
                             : role == kPublished ? &published
                             : role == kStart     ? &start
                             : role == kEnd       ? &end
                             : role == kVerified  ? &verified
                                                  : nullptr;
    if (!text || (seen & (1u << role))) continue;
    seen |= 1u << role;
    if (const doc::Val* v = c.Value(); v && !v->Unresolved) *text = v->Text();
  }
  RowView v{
      .Kind = d.Kind->Name,
      .Module = d.Kind->Module,
      .ID = d.ID,
      .Title = title,
      .File = d.File,
      .Line = d.Pos.Line,
      .Scope = scope,
      .Place = r.Profiles.RegionName(scope),
      .Lang = !lang.empty() ? lang : !d.DefaultLang.empty() ? std::string_view(d.DefaultLang) : "en",
      .Calendar = {},
      .Published = published,
      .Start = start,
      .End = end,
      .Verified = verified,
  };
  if (const profile::Calendar* c = r.Profiles.CalendarFor(v.Scope)) v.Calendar = c->ID;
  return v;
}

RowView View(const Summary::Document& d) {
  return {d.Kind, d.Module, d.ID, d.Title, d.File, d.Line, d.Scope, d.Place,
          d.Lang, d.Calendar, d.Published, d.Start, d.End, d.Verified};
}

// One relation; its From and Target view a Relations' scratch space and
// last until the next relation is made.
struct RelationView {
  std::string_view Type, From, Target;
  bool Resolved = false;
  int Line = 0;
};

// Makes the relations of documents, one document after another, reusing
// its buffers: the walk, the paths of the entries it is below, a relation's
// source and target.
class Relations {
 public:
  // Calls f(RelationView) for each reference of d, in the order of
  // Document::Refs, with its entry's path as Refs makes it.
  template <typename F>
  void Each(const Result& r, const doc::Document& d, F&& f) {
    // What the checks found of d's references is taken in turn while they
    // are the ones met. They are all of d's references: once every one has
    // been met in turn, the rest of the tree holds none.
    const std::size_t i = static_cast<std::size_t>(&d - r.Set.Docs.data());
    checked_ = r.Reached.Refs(i);
    found_ = r.Reached.Found(i);
    next_ = 0;
    inTurn_ = i < r.Reached.Documents();
    chain_[0] = &d.Root;
    built_ = 1;
    refsOf(r, d, d.Root, 0, f);
    // The walk keeps, for each level below the root, the run of siblings
    // still to visit: an entry is looked at in place, and only those with
    // children add a level.
    levels_.clear();
    if (const base::Span<const doc::Entry> kids = d.Root.Children(); !kids.empty())
      levels_.push_back({kids.begin(), kids.end()});
    while (!levels_.empty() && !(inTurn_ && next_ == checked_.size())) {
      level& l = levels_.back();
      if (l.next == l.end) {
        levels_.pop_back();
        continue;
      }
      const doc::Entry* e = l.next++;
      const std::size_t depth = levels_.size();
      // The entries above e are the same as for the entry before it; e's
      // own level and those below are to be made again.
      chain_[depth] = e;
      built_ = std::min(built_, depth);
      refsOf(r, d, *e, depth, f);
      if (const base::Span<const doc::Entry> kids = e->Children(); !kids.empty()) {
        levels_.push_back({kids.begin(), kids.end()});
        if (chain_.size() <= levels_.size()) {
          chain_.resize(levels_.size() + 1);
          ends_.resize(levels_.size() + 1);
        }
      }
    }
  }

 private:
  // The siblings [next, end) of a level still to visit.
  struct level {
    const doc::Entry* next;
    const doc::Entry* end;
  };

  // Calls f for each reference e holds, e being chain_[depth].
  template <typename F>
  [[gnu::always_inline]] void refsOf(const Result& r, const doc::Document& d, const doc::Entry& e, std::size_t depth,
                                     F& f) {
    const schema::Shape shape = e.El->Shape;
    if (shape == schema::Shape::kField) {
      for (const doc::Val& v : e.Values())
        if (v.Ref()) add(r, d, e, depth, e.El->Name, *v.Ref(), f);
    } else if (shape == schema::Shape::kLine || shape == schema::Shape::kItem) {
      for (bool args : {true, false}) {
        const doc::ValMap m = args ? e.Args() : e.Options();
        // Most lines hold no reference, and most others one: their
        // declarations are looked up, in order, only when there are more.
        const auto refs = std::count_if(m.begin(), m.end(), [](const doc::Val& v) { return v.Ref() != nullptr; });
        if (refs == 0) continue;
        if (refs == 1) {
          const doc::Val& v = *std::find_if(m.begin(), m.end(), [](const doc::Val& v) { return v.Ref() != nullptr; });
          add(r, d, e, depth, m.Name(v), *v.Ref(), f);
          continue;
        }
        const auto& decls = args ? e.El->Args : e.El->Options;
        for (const schema::Arg* a : decls)
          if (auto it = m.find(a->Name); it != m.end() && it->Ref()) add(r, d, e, depth, a->Name, *it->Ref(), f);
      }
    }
  }

  template <typename F>
  void add(const Result& r, const doc::Document& d, const doc::Entry& e, std::size_t depth, std::string_view name,
           const doc::Ref& ref, F& f) {
    doc::Set::Reach res;
    if (inTurn_ && next_ < checked_.size() && checked_[next_] == &ref) {
      res.ID = ref.Doc.empty() ? r.Set.DefaultID(d) : ref.Doc;
      res.Found = found_[next_++] != 0;
    } else {
      inTurn_ = false;  // not as the checks met them: the whole tree is walked
      res = r.Set.Reaches(&d, ref);
    }
    // The source is the entry's path, with the value's name unless the
    // entry is a field, made in place after the path: nothing below e is
    // made yet.
    std::string_view from = pathAt(depth);
    if (e.El->Shape != schema::Shape::kField) {
      path_.resize(from.size());
      path_ += '.';
      path_ += name;
      from = path_;
    }
    // What doc::Ref::String makes of the reference with the id resolved.
    std::string_view target = res.ID;
    if (!ref.Parts.empty()) {
      std::size_t size = res.ID.size();
      for (const doc::PartRef& p : ref.Parts) size += 2 + p.Name().size() + p.Label().size();
      target_.resize(size);
      char* o = target_.data();
      const auto put = [&](std::string_view t) {
        if (t.empty()) return;  // an empty view may hold no pointer at all
        std::memcpy(o, t.data(), t.size());
        o += t.size();
      };
      put(res.ID);
      for (const doc::PartRef& p : ref.Parts) {
        *o++ = ' ';
        put(p.Name());
        *o++ = ' ';
        put(p.Label());
      }
      target = target_;
    }
    // One leading space goes, whatever made it: the parts' after an empty
    // id, or the id's own.
    if (target.starts_with(' ')) target.remove_prefix(1);
    f(RelationView{name, from, target, res.Found, ref.Pos.Line});
  }

  // The path of chain_[depth], made from the paths of the levels above it
  // that are still known: each level's path begins with its parent's, so
  // path_ holds them all, level k's being its first ends_[k] bytes. Views
  // path_ until the next call.
  std::string_view pathAt(std::size_t depth) {
    bool cleared = false;
    for (; built_ <= depth; ++built_) {
      path_.resize(ends_[built_ - 1]);
      doc::AppendChildPath(path_, *chain_[built_]);
      ends_[built_] = path_.size();
      cleared = cleared || chain_[built_]->El->Shape == schema::Shape::kKind;
    }
    const std::string_view path(path_.data(), ends_[depth]);
    // A kind's path is "", which does not begin with its parent's: the
    // levels above it are made again next time.
    if (cleared) built_ = 1;
    return path;
  }

  std::span<const doc::Ref* const> checked_;  // the document's references the checks resolved
  std::span<const std::uint8_t> found_;       // whether each reaches
  std::size_t next_ = 0;                      // the next of checked_ to be met
  bool inTurn_ = false;                       // every reference so far was the next of checked_
  std::vector<level> levels_;
  std::vector<const doc::Entry*> chain_{nullptr, nullptr};  // the entries from the root to the one visited
  std::vector<std::size_t> ends_{0, 0};                     // ends_[0], the root's, is 0
  std::size_t built_ = 1;  // levels [0, built_) have their path in path_
  std::string path_, target_;
};

// Writes a document's object to w, a base::JsonWriter or a
// base::JsonBuilder: the one layout of a document, as text or as a tree.
// each(f) calls f(RelationView) for each of its relations.
template <typename W, typename Each>
void WriteDocument(W& w, const RowView& d, Each&& each) {
  auto str = [&](std::string_view key, std::string_view v) { w.Member(key, v); };
  auto opt = [&](std::string_view key, std::string_view v) {
    if (!v.empty()) str(key, v);
  };
  w.BeginObject();
  str("kind", d.Kind);
  str("module", d.Module);
  str("id", d.ID);
  opt("title", d.Title);
  str("file", d.File);
  w.Key("line");
  w.Int(d.Line);
  opt("scope", d.Scope);
  opt("place", d.Place);
  str("lang", d.Lang);
  opt("calendar", d.Calendar);
  opt("published", d.Published);
  opt("start", d.Start);
  opt("end", d.End);
  opt("verified", d.Verified);
  bool any = false;
  each([&](const RelationView& rel) {
    if (!any) {
      w.Key("relations");
      w.BeginArray();
      any = true;
    }
    w.BeginObject();
    str("type", rel.Type);
    str("from", rel.From);
    str("target", rel.Target);
    w.Key("resolved");
    w.Bool(rel.Resolved);
    w.Key("line");
    w.Int(rel.Line);
    w.EndObject();
  });
  if (any) w.EndArray();
  w.EndObject();
}

template <typename W>
void WriteDocument(W& w, const Summary::Document& d) {
  WriteDocument(w, View(d), [&](auto&& f) {
    for (const Summary::Relation& rel : d.Relations)
      f(RelationView{rel.Type, rel.From, rel.Target, rel.Resolved, rel.Line});
  });
}

template <typename W>
void WriteDocument(W& w, const Result& r, const doc::Document& d, Relations& rels) {
  WriteDocument(w, View(r, d), [&](auto&& f) { rels.Each(r, d, f); });
}

Summary::Document Row(const Result& r, const doc::Document& d, Relations& rels) {
  const RowView v = View(r, d);
  Summary::Document row{
      .Kind = std::string(v.Kind),
      .Module = std::string(v.Module),
      .ID = std::string(v.ID),
      .Title = std::string(v.Title),
      .File = std::string(v.File),
      .Line = v.Line,
      .Scope = std::string(v.Scope),
      .Place = std::string(v.Place),
      .Lang = std::string(v.Lang),
      .Calendar = std::string(v.Calendar),
      .Published = std::string(v.Published),
      .Start = std::string(v.Start),
      .End = std::string(v.End),
      .Verified = std::string(v.Verified),
      .Relations = {},
  };
  rels.Each(r, d, [&](const RelationView& rel) {
    row.Relations.push_back(
        {std::string(rel.Type), std::string(rel.From), std::string(rel.Target), rel.Resolved, rel.Line});
  });
  return row;
}

base::Json DocumentJson(const Summary::Document& d) {
  base::JsonBuilder b;
  WriteDocument(b, d);
  return b.Finish();
}

template <typename W>
void WritePending(W& w, std::string_view doc, std::string_view path, std::string_view note, std::string_view file,
                  int line) {
  w.BeginObject();
  w.Key("doc");
  w.String(doc);
  w.Key("path");
  w.String(path);
  if (!note.empty()) {
    w.Key("note");
    w.String(note);
  }
  w.Key("file");
  w.String(file);
  w.Key("line");
  w.Int(line);
  w.EndObject();
}

template <typename W>
void WritePending(W& w, const doc::Pending& p) {
  WritePending(w, p.Doc, p.Path, p.Note, p.Pos.File, p.Pos.Line);
}

base::Json PendingJson(const Summary::Pending& p) {
  base::JsonBuilder b;
  WritePending(b, p.Doc, p.Path, p.Note, p.File, p.Line);
  return b.Finish();
}

Summary::Pending PendingRow(const doc::Pending& p) {
  return {p.Doc, p.Path, p.Note, std::string(p.Pos.File), p.Pos.Line};
}

// The indented style for a value inside an indented document: no final
// newline of its own.
constexpr base::JsonStyle kNestedStyle{.Indent = true};

// Makes the text of items [0, n) with make(i, slot, text) into text
// (emptied, its capacity kept), on several threads a window at a time when
// there are many, and hands each to write(i, text) in order, so that output
// is never held whole. slot, below kWindow, is the item's place in its
// window: what make keeps per slot is used by one thread at a time.
constexpr std::size_t kWindow = 512;
constexpr std::size_t kParallelItems = 64;  // fewer are made on one thread
template <typename Make, typename Write>
void InOrder(std::size_t n, Make make, Write write) {
  std::vector<std::string> texts(std::min(kWindow, n));
  for (std::size_t start = 0; start < n; start += kWindow) {
    const std::size_t m = std::min(kWindow, n - start);
    base::ParallelFor(m, n >= kParallelItems, [&](std::size_t k) {
      texts[k].clear();
      make(start + k, k, texts[k]);
    });
    for (std::size_t k = 0; k < m; ++k) write(start + k, texts[k]);
  }
}

// Gathers text and gives it to out in large blocks: a stream may pass each
// larger piece on to its file at once, a system call for each.
class Blocks {
 public:
  explicit Blocks(std::ostream& out) : out_(out) {}
  Blocks(const Blocks&) = delete;
  Blocks& operator=(const Blocks&) = delete;
  ~Blocks() { flush(); }

  void Add(std::string_view s) {
    buf_ += s;
    if (buf_.size() >= kBlockBytes) flush();
  }
  // Lets append(text) add to the end of the text gathered, in place.
  template <typename Append>
  void AddWith(Append append) {
    append(buf_);
    if (buf_.size() >= kBlockBytes) flush();
  }

 private:
  static constexpr std::size_t kBlockBytes = 1 << 20;
  void flush() {
    out_.write(buf_.data(), static_cast<std::streamsize>(buf_.size()));
    buf_.clear();
  }
  std::ostream& out_;
  std::string buf_;
};

// A member's array of n items at the first level of the document, each
// written by make(i, slot, w) with a base::JsonWriter w at the array's
// depth (slot as InOrder gives it).
template <typename Make>
void ArrayInOrder(Blocks& out, std::size_t n, Make make) {
  if (n == 0) {
    out.Add("[]");
    return;
  }
  out.Add("[");
  if (n < kParallelItems || base::Workers() == 1) {
    // On one thread each item is written straight after the text gathered,
    // not made apart and copied.
    for (std::size_t i = 0; i < n; ++i) {
      out.Add(i == 0 ? "\n    " : ",\n    ");
      out.AddWith([&](std::string& text) {
        const std::size_t kept = text.size();
        base::JsonWriter w(kNestedStyle, std::move(text), 2, kept);
        make(i, 0, w);
        text = w.Finish();
      });
    }
    out.Add("\n  ]");
    return;
  }
  InOrder(
      n,
      [&](std::size_t i, std::size_t slot, std::string& text) {
        base::JsonWriter w(kNestedStyle, std::move(text), 2);
        make(i, slot, w);
        text = w.Finish();
      },
      [&](std::size_t i, const std::string& text) {
        out.Add(i == 0 ? "\n    " : ",\n    ");
        out.Add(text);
      });
  out.Add("\n  ]");
}

}  // namespace

Summary Describe(const Result& r) {
  Summary s;
  s.Files = r.Files;
  s.Counts = diag::Count(r.Diagnostics);
  s.Documents.reserve(r.Set.Docs.size());
  Relations rels;
  for (const doc::Document& d : r.Set.Docs) s.Documents.push_back(Row(r, d, rels));
  for (const doc::Pending& p : r.Set.Pending) s.Unresolved.push_back(PendingRow(p));
  return s;
}

void WriteDescribeJson(const Result& r, std::ostream& out) {
  // The layout of base::WriteJson(Describe(r).ToJson()), written a document
  // at a time.
  Blocks b(out);
  b.Add("{\n  \"files\": ");
  b.Add(std::to_string(r.Files));
  b.Add(",\n  \"documents\": ");
  const auto& docs = r.Set.Docs;
  std::vector<Relations> rels(std::min(kWindow, docs.size()));
  ArrayInOrder(b, docs.size(),
               [&](std::size_t i, std::size_t slot, base::JsonWriter& w) { WriteDocument(w, r, docs[i], rels[slot]); });
  b.Add(",\n  \"unresolved\": ");
  const auto& pending = r.Set.Pending;
  ArrayInOrder(b, pending.size(),
               [&](std::size_t i, std::size_t, base::JsonWriter& w) { WritePending(w, pending[i]); });
  b.Add(",\n  \"counts\": ");
  base::JsonWriter counts(kNestedStyle, std::string(), 1);
  diag::WriteJson(counts, diag::Count(r.Diagnostics));
  b.Add(counts.Finish());
  b.Add("\n}\n");
}

void WriteDescribeJson(const Result& r, base::JsonWriter& w) {
  w.BeginObject();
  w.Key("files");
  w.Int(r.Files);
  w.Key("documents");
  w.BeginArray();
  Relations rels;
  for (const doc::Document& d : r.Set.Docs) WriteDocument(w, r, d, rels);
  w.EndArray();
  w.Key("unresolved");
  w.BeginArray();
  for (const doc::Pending& p : r.Set.Pending) WritePending(w, p);
  w.EndArray();
  w.Key("counts");
  diag::WriteJson(w, diag::Count(r.Diagnostics));
  w.EndObject();
}

namespace {

void AppendNumber(std::string& b, int n) {
  char digits[16];
  b.append(digits, static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, n).ptr - digits));
}

// Appends a document's lines to b: the one layout of a document as text.
// each(f) calls f(RelationView) for each of its relations. Texts are shown
// as base::AppendLine shows them; the fixed parts need no showing, and as
// they begin and end with ASCII bytes, showing each text apart shows the
// line as a whole.
template <typename Each>
void DocumentText(const RowView& d, Each&& each, std::string& b) {
  const auto text = [&](std::string_view t) { base::AppendShown(b, t); };
  const auto number = [&](int n) { AppendNumber(b, n); };
  text(d.Kind);
  b += ' ';
  text(d.ID);
  b += "  (";
  text(d.File);
  b += ':';
  number(d.Line);
  b += ", module ";
  text(d.Module);
  b += ")\n";
  if (!d.Title.empty()) {
    b += "  title     ";
    text(d.Title);
    b += '\n';
  }
  if (!d.Scope.empty()) {
    b += "  scope     ";
    if (d.Place.empty()) {
      text(d.Scope);
    } else {
      text(d.Place);
      b += " (";
      text(d.Scope);
      b += ')';
    }
    if (!d.Calendar.empty()) {
      b += " · business days: ";
      text(d.Calendar);
    }
    b += '\n';
  }
  const std::string_view labels[] = {"published", "start", "end", "verified"};
  const std::string_view values[] = {d.Published, d.Start, d.End, d.Verified};
  bool dates = false;
  for (int i = 0; i < 4; ++i) {
    if (values[i].empty()) continue;
    b += dates ? " · " : "  dates     ";
    dates = true;
    b += labels[i];
    b += ' ';
    text(values[i]);
  }
  if (dates) b += '\n';
  each([&](const RelationView& rel) {
    b += "  ref       ";
    text(rel.From);
    b += " -> ";
    text(rel.Target);
    b += rel.Resolved ? "  [ok]\n" : "  [NOT RESOLVED]\n";
  });
  b += '\n';
}

void DocumentText(const Summary::Document& d, std::string& b) {
  DocumentText(
      View(d),
      [&](auto&& f) {
        for (const Summary::Relation& rel : d.Relations)
          f(RelationView{rel.Type, rel.From, rel.Target, rel.Resolved, rel.Line});
      },
      b);
}

void PendingText(std::string_view doc, std::string_view path, std::string_view note, std::string_view file, int line,
                 std::string& b) {
  b += "  ";
  base::AppendShown(b, doc);
  b += ' ';
  base::AppendShown(b, path);
  if (!note.empty()) {
    b += ": ";
    base::AppendShown(b, note);
  }
  b += "  (";
  base::AppendShown(b, file);
  b += ':';
  AppendNumber(b, line);
  b += ")\n";
}

void PendingText(const Summary::Pending& p, std::string& b) { PendingText(p.Doc, p.Path, p.Note, p.File, p.Line, b); }

std::string Totals(int files, const diag::Counts& c) {
  return fmt::format("{} files · {} errors · {} warnings · {} notes\n", files, c.Errors, c.Warnings, c.Infos);
}

}  // namespace

void Summary::WriteText(std::ostream& out) const {
  std::string b;
  for (const Document& d : Documents) DocumentText(d, b);
  if (!Unresolved.empty()) {
    b += "unresolved\n";
    for (const Pending& p : Unresolved) PendingText(p, b);
    b += "\n";
  }
  b += Totals(Files, Counts);
  out << b;
}

void WriteDescribeText(const Result& r, std::ostream& out) {
  const auto& docs = r.Set.Docs;
  std::vector<Relations> rels(std::min(kWindow, docs.size()));
  InOrder(
      docs.size(),
      [&](std::size_t i, std::size_t slot, std::string& b) {
        DocumentText(View(r, docs[i]), [&](auto&& f) { rels[slot].Each(r, docs[i], f); }, b);
      },
      [&](std::size_t, const std::string& b) { out << b; });
  if (!r.Set.Pending.empty()) {
    out << "unresolved\n";
    InOrder(
        r.Set.Pending.size(),
        [&](std::size_t i, std::size_t, std::string& b) {
          const doc::Pending& p = r.Set.Pending[i];
          PendingText(p.Doc, p.Path, p.Note, p.Pos.File, p.Pos.Line, b);
        },
        [&](std::size_t, const std::string& b) { out << b; });
    out << "\n";
  }
  out << Totals(r.Files, diag::Count(r.Diagnostics));
}

base::Json Summary::ToJson() const {
  using base::Json;
  Json j = Json::object();
  j["files"] = Files;
  Json docs = Json::array();
  for (const Document& d : Documents) docs.push_back(DocumentJson(d));
  j["documents"] = std::move(docs);
  Json pending = Json::array();
  for (const Pending& p : Unresolved) pending.push_back(PendingJson(p));
  j["unresolved"] = std::move(pending);
  j["counts"] = diag::ToJson(Counts);
  return j;
}

}  // namespace quarvel::compile
