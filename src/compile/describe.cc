#include "compile/describe.h"

#include <fmt/format.h>

namespace quarvel::compile {

Summary Describe(const Result& r) {
  Summary s;
  s.Files = r.Files;
  s.Counts = diag::Count(r.Diagnostics);
  s.Documents.reserve(r.Set.Docs.size());
  for (const doc::Document& d : r.Set.Docs) {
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
    s.Documents.push_back(std::move(row));
  }
  for (const doc::Pending& p : r.Set.Pending)
    s.Unresolved.push_back({p.Doc, p.Path, p.Note, std::string(p.Pos.File), p.Pos.Line});
  return s;
}

void Summary::WriteText(std::ostream& out) const {
  std::string b;
  auto put = [&](std::string line) { b += line; };
  for (const Document& d : Documents) {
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
    for (const Relation& rel : d.Relations)
      put(fmt::format("  ref       {} -> {}  [{}]\n", rel.From, rel.Target, rel.Resolved ? "ok" : "NOT RESOLVED"));
    put("\n");
  }
  if (!Unresolved.empty()) {
    put("unresolved\n");
    for (const Pending& p : Unresolved)
      put(fmt::format("  {} {}{}  ({}:{})\n", p.Doc, p.Path, p.Note.empty() ? "" : ": " + p.Note, p.File, p.Line));
    put("\n");
  }
  put(fmt::format("{} files · {} errors · {} warnings · {} notes\n", Files, Counts.Errors, Counts.Warnings,
                  Counts.Infos));
  out << b;
}

// The summary as JSON, for a JsonWriter and a JsonBuilder alike.
template <typename W>
void Summary::put(W& w) const {
  const auto text = [&](const char* key, const std::string& v) {
    w.Key(key);
    w.String(v);
  };
  const auto opt = [&](const char* key, const std::string& v) {
    if (!v.empty()) text(key, v);
  };
  const auto number = [&](const char* key, int v) {
    w.Key(key);
    w.Int(v);
  };
  w.BeginObject();
  number("files", Files);
  w.Key("documents");
  w.BeginArray();
  for (const Document& d : Documents) {
    w.BeginObject();
    text("kind", d.Kind);
    text("module", d.Module);
    text("id", d.ID);
    opt("title", d.Title);
    text("file", d.File);
    number("line", d.Line);
    opt("scope", d.Scope);
    opt("place", d.Place);
    text("lang", d.Lang);
    opt("calendar", d.Calendar);
    opt("published", d.Published);
    opt("start", d.Start);
    opt("end", d.End);
    opt("verified", d.Verified);
    if (!d.Relations.empty()) {
      w.Key("relations");
      w.BeginArray();
      for (const Relation& rel : d.Relations) {
        w.BeginObject();
        text("type", rel.Type);
        text("from", rel.From);
        text("target", rel.Target);
        w.Key("resolved");
        w.Bool(rel.Resolved);
        number("line", rel.Line);
        w.EndObject();
      }
      w.EndArray();
    }
    w.EndObject();
  }
  w.EndArray();
  w.Key("unresolved");
  w.BeginArray();
  for (const Pending& p : Unresolved) {
    w.BeginObject();
    text("doc", p.Doc);
    text("path", p.Path);
    opt("note", p.Note);
    text("file", p.File);
    number("line", p.Line);
    w.EndObject();
  }
  w.EndArray();
  w.Key("counts");
  w.Value(diag::ToJson(Counts));
  w.EndObject();
}

base::Json Summary::ToJson() const {
  base::JsonBuilder b;
  put(b);
  return b.Finish();
}

void Summary::WriteJson(base::JsonWriter& w) const { put(w); }

}  // namespace quarvel::compile
