#include "compile/describe.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "base/parallel.h"
#include "base/quote.h"

namespace quarvel::compile {

namespace {

Summary::Document Row(const Result& r, const doc::Document& d) {
  Summary::Document row{
      .Kind = d.Kind->Name,
      .Module = d.Kind->Module,
      .ID = d.ID,
      .Title = std::string(d.Text("title")),
      .File = d.File,
      .Line = d.Pos.Line,
      .Scope = std::string(d.Text("scope")),
      .Place = "",
      .Lang = std::string(d.Lang()),
      .Calendar = "",
      .Published = std::string(d.Text("published")),
      .Start = std::string(d.Text("start")),
      .End = std::string(d.Text("end")),
      .Verified = std::string(d.Text("verified")),
      .Relations = {},
  };
  row.Place = r.Profiles.RegionName(row.Scope);
  if (const profile::Calendar* c = r.Profiles.CalendarFor(row.Scope)) row.Calendar = c->ID;
  for (const doc::Located& l : d.Refs()) {
    doc::Resolution res = r.Set.Resolve(&d, *l.Ref);
    Summary::Relation rel;
    rel.Type = l.Name;
    rel.From = l.Path;
    if (l.Entry->El->Shape != schema::Shape::kField) rel.From += "." + l.Name;
    doc::Ref shown = *l.Ref;
    shown.Doc = res.ID;
    rel.Target = shown.String();
    rel.Resolved = res.Target != nullptr && res.Missing < 0;
    rel.Line = l.Ref->Pos.Line;
    row.Relations.push_back(std::move(rel));
  }
  return row;
}

// Writes d's object to w, a base::JsonWriter or a base::JsonBuilder: the
// one layout of a document, as text or as a tree.
template <typename W>
void WriteDocument(W& w, const Summary::Document& d) {
  auto str = [&](std::string_view key, const std::string& v) {
    w.Key(key);
    w.String(v);
  };
  auto opt = [&](std::string_view key, const std::string& v) {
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
  if (!d.Relations.empty()) {
    w.Key("relations");
    w.BeginArray();
    for (const Summary::Relation& rel : d.Relations) {
      w.BeginObject();
      str("type", rel.Type);
      str("from", rel.From);
      str("target", rel.Target);
      w.Key("resolved");
      w.Bool(rel.Resolved);
      w.Key("line");
      w.Int(rel.Line);
      w.EndObject();
    }
    w.EndArray();
  }
  w.EndObject();
}

base::Json DocumentJson(const Summary::Document& d) {
  base::JsonBuilder b;
  WriteDocument(b, d);
  return b.Finish();
}

base::Json PendingJson(const Summary::Pending& p) {
  base::Json o = base::Json::object();
  o["doc"] = p.Doc;
  o["path"] = p.Path;
  if (!p.Note.empty()) o["note"] = p.Note;
  o["file"] = p.File;
  o["line"] = p.Line;
  return o;
}

Summary::Pending PendingRow(const doc::Pending& p) {
  return {p.Doc, p.Path, p.Note, std::string(p.Pos.File), p.Pos.Line};
}

// Appends text (a value written in the indented style) as it stands at
// depth in an indented document to b: its own lines shifted right by depth
// levels (JSON strings hold no raw newline, so every newline of the text
// starts a line).
void AppendNested(std::string& b, std::string text, int depth) {
  text.pop_back();  // the final newline
  const std::string shift(static_cast<std::size_t>(depth) * 2, ' ');
  std::size_t from = 0;
  for (std::size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1) {
    b.append(text, from, nl + 1 - from);
    b += shift;
  }
  b.append(text, from, std::string::npos);
}

// Makes the text of items [0, n) with make(i, text), on several threads a
// window at a time when there are many, and hands each to write(i, text) in
// order, so that output is never held whole.
template <typename Make, typename Write>
void InOrder(std::size_t n, Make make, Write write) {
  constexpr std::size_t kWindow = 512;
  std::vector<std::string> texts;
  for (std::size_t start = 0; start < n; start += kWindow) {
    const std::size_t m = std::min(kWindow, n - start);
    texts.assign(m, {});
    base::ParallelFor(m, n >= 64, [&](std::size_t k) { make(start + k, texts[k]); });
    for (std::size_t k = 0; k < m; ++k) write(start + k, texts[k]);
  }
}

// A member's array of n items at the first level of the document, each made
// by make(i, text) as InOrder makes them.
template <typename Make>
void ArrayInOrder(std::ostream& out, std::size_t n, Make make) {
  if (n == 0) {
    out << "[]";
    return;
  }
  out << "[";
  InOrder(n, make, [&](std::size_t i, const std::string& b) { out << (i == 0 ? "\n    " : ",\n    ") << b; });
  out << "\n  ]";
}

}  // namespace

Summary Describe(const Result& r) {
  Summary s;
  s.Files = r.Files;
  s.Counts = diag::Count(r.Diagnostics);
  s.Documents.reserve(r.Set.Docs.size());
  for (const doc::Document& d : r.Set.Docs) s.Documents.push_back(Row(r, d));
  for (const doc::Pending& p : r.Set.Pending) s.Unresolved.push_back(PendingRow(p));
  return s;
}

void WriteDescribeJson(const Result& r, std::ostream& out) {
  // The layout of base::WriteJson(Describe(r).ToJson()), written a document
  // at a time.
  out << "{\n  \"files\": " << r.Files << ",\n  \"documents\": ";
  const auto& docs = r.Set.Docs;
  ArrayInOrder(out, docs.size(),
               [&](std::size_t i, std::string& b) {
                 base::JsonWriter w(base::kIndentedStyle);
                 WriteDocument(w, Row(r, docs[i]));
                 AppendNested(b, w.Finish(), 2);
               });
  out << ",\n  \"unresolved\": ";
  const auto& pending = r.Set.Pending;
  ArrayInOrder(out, pending.size(),
               [&](std::size_t i, std::string& b) { AppendNested(b, base::JsonIndented(PendingJson(PendingRow(pending[i]))), 2); });
  out << ",\n  \"counts\": ";
  std::string counts;
  AppendNested(counts, base::JsonIndented(diag::ToJson(diag::Count(r.Diagnostics))), 1);
  out << counts << "\n}\n";
}

void WriteDescribeJson(const Result& r, base::JsonWriter& w) {
  w.BeginObject();
  w.Key("files");
  w.Int(r.Files);
  w.Key("documents");
  w.BeginArray();
  for (const doc::Document& d : r.Set.Docs) w.Value(DocumentJson(Row(r, d)));
  w.EndArray();
  w.Key("unresolved");
  w.BeginArray();
  for (const doc::Pending& p : r.Set.Pending) w.Value(PendingJson(PendingRow(p)));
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
