#include "compile/describe.h"

#include <algorithm>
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
  RowView v{
      .Kind = d.Kind->Name,
      .Module = d.Kind->Module,
      .ID = d.ID,
      .Title = d.Text("title"),
      .File = d.File,
      .Line = d.Pos.Line,
      .Scope = d.Text("scope"),
      .Place = {},
      .Lang = d.Lang(),
      .Calendar = {},
      .Published = d.Text("published"),
      .Start = d.Text("start"),
      .End = d.Text("end"),
      .Verified = d.Text("verified"),
  };
  v.Place = r.Profiles.RegionName(v.Scope);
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
// its room: the paths of the entries the walk is below, a relation's
// source and target.
class Relations {
 public:
  // Calls f(RelationView) for each reference of d, in the order of
  // Document::Refs, with its entry's path as Refs makes it.
  template <typename F>
  void Each(const Result& r, const doc::Document& d, F&& f) {
    // Each step views its parent's path in paths_, where the path of each
    // entry with children is kept for as long as the document's walk.
    paths_.clear();
    stack_.clear();
    stack_.push_back({&d.Root, 0, 0, true});
    while (!stack_.empty()) {
      const step s = stack_.back();
      stack_.pop_back();
      const doc::Entry* e = s.e;
      bool made = s.root;  // the root's path is ""
      auto path = [&]() -> std::string_view {
        if (!made) {
          leaf_ = doc::ChildPath(std::string_view(paths_).substr(s.parentAt, s.parentSize), *e);
          made = true;
        }
        return s.root ? std::string_view() : std::string_view(leaf_);
      };
      auto add = [&](std::string_view name, const doc::Ref& ref) {
        const doc::Resolution res = r.Set.Resolve(&d, ref);
        from_.assign(path());
        if (e->El->Shape != schema::Shape::kField) {
          from_ += '.';
          from_ += name;
        }
        // What doc::Ref::String makes of the reference with the id resolved.
        target_.assign(res.ID);
        for (const doc::PartRef& p : ref.Parts) {
          target_ += ' ';
          target_ += p.Name();
          target_ += ' ';
          target_ += p.Label();
        }
        if (target_.starts_with(' ')) target_.erase(0, 1);
        f(RelationView{name, from_, target_, res.Target != nullptr && res.Missing < 0, ref.Pos.Line});
      };
      if (e->El->Shape == schema::Shape::kField) {
        for (const doc::Val& v : e->Values())
          if (v.Ref()) add(e->El->Name, *v.Ref());
      }
      for (bool args : {true, false}) {
        const doc::ValMap m = args ? e->Args() : e->Options();
        const auto& decls = args ? e->El->Args : e->El->Options;
        for (const schema::Arg* a : decls)
          if (auto it = m.find(a->Name); it != m.end() && it->Ref()) add(a->Name, *it->Ref());
      }
      const base::Span<const doc::Entry> kids = e->Children();
      if (kids.empty()) continue;
      const std::string_view own = path();  // views leaf_, not paths_
      const std::size_t at = paths_.size();
      paths_ += own;
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack_.push_back({&*it, at, own.size(), false});
    }
  }

 private:
  struct step {
    const doc::Entry* e;
    std::size_t parentAt, parentSize;  // the parent's path in paths_
    bool root;
  };
  std::string paths_, leaf_, from_, target_;
  std::vector<step> stack_;
};

// Writes a document's object to w, a base::JsonWriter or a
// base::JsonBuilder: the one layout of a document, as text or as a tree.
// each(f) calls f(RelationView) for each of its relations.
template <typename W, typename Each>
void WriteDocument(W& w, const RowView& d, Each&& each) {
  auto str = [&](std::string_view key, std::string_view v) {
    w.Key(key);
    w.String(v);
  };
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

Summary::Document Row(const Result& r, const doc::Document& d) {
  Relations rels;
  return Row(r, d, rels);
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

// Makes the text of items [0, n) with make(i, text) into text (emptied,
// its room kept), on several threads a window at a time when there are
// many, and hands each to write(i, text) in order, so that output is never
// held whole.
template <typename Make, typename Write>
void InOrder(std::size_t n, Make make, Write write) {
  constexpr std::size_t kWindow = 512;
  std::vector<std::string> texts(std::min(kWindow, n));
  for (std::size_t start = 0; start < n; start += kWindow) {
    const std::size_t m = std::min(kWindow, n - start);
    base::ParallelFor(m, n >= 64, [&](std::size_t k) {
      texts[k].clear();
      make(start + k, texts[k]);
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
// written by make(i, w) with a base::JsonWriter w at the array's depth.
template <typename Make>
void ArrayInOrder(Blocks& out, std::size_t n, Make make) {
  if (n == 0) {
    out.Add("[]");
    return;
  }
  out.Add("[");
  InOrder(
      n,
      [&](std::size_t i, std::string& text) {
        base::JsonWriter w(kNestedStyle, std::move(text), 2);
        make(i, w);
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
  ArrayInOrder(b, docs.size(), [&](std::size_t i, base::JsonWriter& w) {
    Relations rels;
    WriteDocument(w, r, docs[i], rels);
  });
  b.Add(",\n  \"unresolved\": ");
  const auto& pending = r.Set.Pending;
  ArrayInOrder(b, pending.size(), [&](std::size_t i, base::JsonWriter& w) { WritePending(w, pending[i]); });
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

void DocumentText(const Summary::Document& d, std::string& b) {
  auto put = [&](std::string_view line) { base::AppendLine(b, line); };
  put(fmt::format("{} {}  ({}:{}, module {})\n", d.Kind, d.ID, d.File, d.Line, d.Module));
  if (!d.Title.empty()) put(fmt::format("  title     {}\n", d.Title));
  if (!d.Scope.empty()) {
    std::string scope = d.Place.empty() ? d.Scope : d.Place + " (" + d.Scope + ")";
    if (!d.Calendar.empty()) scope += " · business days: " + d.Calendar;
    put(fmt::format("  scope     {}\n", scope));
  }
  std::string dates;
  const std::string_view labels[] = {"published", "start", "end", "verified"};
  const std::string* values[] = {&d.Published, &d.Start, &d.End, &d.Verified};
  for (int i = 0; i < 4; ++i) {
    if (values[i]->empty()) continue;
    if (!dates.empty()) dates += " · ";
    dates += fmt::format("{} {}", labels[i], *values[i]);
  }
  if (!dates.empty()) put(fmt::format("  dates     {}\n", dates));
  for (const Summary::Relation& rel : d.Relations)
    put(fmt::format("  ref       {} -> {}  [{}]\n", rel.From, rel.Target, rel.Resolved ? "ok" : "NOT RESOLVED"));
  put("\n");
}

void PendingText(const Summary::Pending& p, std::string& b) {
  base::AppendLine(b, fmt::format("  {} {}{}  ({}:{})\n", p.Doc, p.Path, p.Note.empty() ? "" : ": " + p.Note,
                                  p.File, p.Line));
}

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
  InOrder(
      r.Set.Docs.size(), [&](std::size_t i, std::string& b) { DocumentText(Row(r, r.Set.Docs[i]), b); },
      [&](std::size_t, const std::string& b) { out << b; });
  if (!r.Set.Pending.empty()) {
    out << "unresolved\n";
    InOrder(
        r.Set.Pending.size(), [&](std::size_t i, std::string& b) { PendingText(PendingRow(r.Set.Pending[i]), b); },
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
