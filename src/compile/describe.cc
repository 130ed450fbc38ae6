#include "compile/describe.h"

#include <fmt/format.h>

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

base::Json DocumentJson(const Summary::Document& d) {
  using base::Json;
  Json o = Json::object();
  auto opt = [&](const char* key, const std::string& v) {
    if (!v.empty()) o[key] = v;
  };
  o["kind"] = d.Kind;
  o["module"] = d.Module;
  o["id"] = d.ID;
  opt("title", d.Title);
  o["file"] = d.File;
  o["line"] = d.Line;
  opt("scope", d.Scope);
  opt("place", d.Place);
  o["lang"] = d.Lang;
  opt("calendar", d.Calendar);
  opt("published", d.Published);
  opt("start", d.Start);
  opt("end", d.End);
  opt("verified", d.Verified);
  if (!d.Relations.empty()) {
    Json rels = Json::array();
    for (const Summary::Relation& rel : d.Relations) {
      Json x = Json::object();
      x["type"] = rel.Type;
      x["from"] = rel.From;
      x["target"] = rel.Target;
      x["resolved"] = rel.Resolved;
      x["line"] = rel.Line;
      rels.push_back(std::move(x));
    }
    o["relations"] = std::move(rels);
  }
  return o;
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

// Writes v as it stands at depth in an indented document: its own lines
// shifted right by depth levels (JSON strings hold no raw newline, so every
// newline of the text starts a line).
void WriteNested(std::ostream& out, const base::Json& v, int depth, std::string& buf) {
  buf = base::JsonIndented(v);
  buf.pop_back();  // the final newline
  const std::string shift(static_cast<std::size_t>(depth) * 2, ' ');
  std::size_t from = 0;
  for (std::size_t nl; (nl = buf.find('\n', from)) != std::string::npos; from = nl + 1) {
    out.write(buf.data() + from, static_cast<std::streamsize>(nl + 1 - from));
    out << shift;
  }
  out.write(buf.data() + from, static_cast<std::streamsize>(buf.size() - from));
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
  std::string buf;
  out << "{\n  \"files\": " << r.Files << ",\n  \"documents\": ";
  if (r.Set.Docs.empty()) {
    out << "[]";
  } else {
    out << "[";
    for (std::size_t i = 0; i < r.Set.Docs.size(); ++i) {
      out << (i == 0 ? "\n    " : ",\n    ");
      WriteNested(out, DocumentJson(Row(r, r.Set.Docs[i])), 2, buf);
    }
    out << "\n  ]";
  }
  out << ",\n  \"unresolved\": ";
  if (r.Set.Pending.empty()) {
    out << "[]";
  } else {
    out << "[";
    for (std::size_t i = 0; i < r.Set.Pending.size(); ++i) {
      out << (i == 0 ? "\n    " : ",\n    ");
      WriteNested(out, PendingJson(PendingRow(r.Set.Pending[i])), 2, buf);
    }
    out << "\n  ]";
  }
  out << ",\n  \"counts\": ";
  WriteNested(out, diag::ToJson(diag::Count(r.Diagnostics)), 1, buf);
  out << "\n}\n";
}

namespace {

void DocumentText(const Summary::Document& d, std::string& b) {
  auto put = [&](std::string line) { b += line; };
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
  b += fmt::format("  {} {}{}  ({}:{})\n", p.Doc, p.Path, p.Note.empty() ? "" : ": " + p.Note, p.File, p.Line);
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
  // Written in pieces of about this many bytes.
  constexpr std::size_t kPiece = 64 * 1024;
  std::string b;
  auto flush = [&](bool all) {
    if (!all && b.size() < kPiece) return;
    out << b;
    b.clear();
  };
  for (const doc::Document& d : r.Set.Docs) {
    DocumentText(Row(r, d), b);
    flush(false);
  }
  if (!r.Set.Pending.empty()) {
    b += "unresolved\n";
    for (const doc::Pending& p : r.Set.Pending) {
      PendingText(PendingRow(p), b);
      flush(false);
    }
    b += "\n";
  }
  b += Totals(r.Files, diag::Count(r.Diagnostics));
  flush(true);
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
