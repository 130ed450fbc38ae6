/*
 * Answers the editor's questions about where names are declared and cited, and turns a rename into
 * edits. The functions that take a position first map it to a place in the language layer with
 * PlaceOf, ask that layer for a target, spans or edits, and convert what comes back to protocol
 * ranges through a Locator made for the one call. The others start from a file name or a query and
 * go the same way back. The workspace is only read: a rename is returned as JSON for the client to
 * apply.
 */
#include <fmt/format.h>

#include "lang/query.h"
#include "lsp/context.h"
#include "lsp/features.h"

namespace quarvel::lsp {

using base::Json;

namespace {

// The language layer's place of p in name's text, or nullopt when the
// workspace has no such text.
std::optional<Place> PlaceOf(const View& v, const std::string& name, Position p) {
  const std::string* text = v.W.Text(name);
  if (!text) return std::nullopt;
  return Locate(v.R, name, *text, v.LinesOf(name), p, v.Enc);
}

Json TextEdit(Locator& loc, const lang::Span& s, const std::string& text) {
  Json e = Json::object();
  e["range"] = ToJson(loc.RangeOf(s));
  e["newText"] = text;
  return e;
}

}  // namespace

// Null when the workspace has no such text or p is on no name. Once a target is found the answer
// is an array, empty when the index holds no span for it.
Json References(const View& v, const std::string& name, Position p, bool declaration) {
  Json out = Json::array();
  auto place = PlaceOf(v, name, p);
  if (!place) return nullptr;
  auto named = lang::TargetAt(v.R, *place);
  if (!named) return nullptr;
  Locator loc(v);
  for (const lang::Span& s : lang::References(v.Index(), named->Target, declaration)) out.push_back(loc.Location(s));
  return out;
}

// Searches the whole index for the target, as References does, then keeps the spans of this one
// file. The declaration is asked for too, so that it is marked along with its uses.
Json Highlights(const View& v, const std::string& name, Position p) {
  auto place = PlaceOf(v, name, p);
  if (!place) return nullptr;
  auto named = lang::TargetAt(v.R, *place);
  if (!named) return nullptr;
  Json out = Json::array();
  Locator loc(v);
  for (const lang::Span& s : lang::References(v.Index(), named->Target, true)) {
    if (s.File != name) continue;
    Json h = Json::object();
    h["range"] = ToJson(loc.RangeOf(s));
    out.push_back(std::move(h));
  }
  return out;
}

// A refusal comes back as text, which the server's handler wraps in a failed-request error. On
// success the range is the token to be replaced and the placeholder is what the editor offers as
// the starting name.
std::expected<Json, std::string> PrepareRename(const View& v, const std::string& name, Position p) {
  auto place = PlaceOf(v, name, p);
  if (!place) return std::unexpected(std::string("the document is not in the workspace"));
  auto at = lang::PrepareRename(v.R, *place);
  if (!at) return std::unexpected(at.error());
  Locator loc(v);
  Json r = Json::object();
  r["range"] = ToJson(loc.RangeOf(at->first));
  r["placeholder"] = at->second;
  return r;
}

std::expected<Json, std::string> Rename(const View& v, const std::string& name, Position p, std::string_view to) {
  auto place = PlaceOf(v, name, p);
  if (!place) return std::unexpected(std::string("the document is not in the workspace"));
  auto edits = lang::Rename(v.Index(), *place, to);
  if (!edits) return std::unexpected(edits.error());
  Locator loc(v);
  Json we = Json::object();
  if (v.Caps.DocumentChanges) {
    Json changes = Json::array();
    // Each pass takes the run of edits that share a file and leaves i at the next run: edits in a,
    // a, b give two entries, with two edits and one. The edits of one file must therefore stand
    // together, or that file gets several entries.
    for (std::size_t i = 0; i < edits->size();) {
      const std::string_view file = (*edits)[i].At.File;
      Json doc = Json::object();
      doc["uri"] = v.W.URI(file);
      // null: a file the editor has not opened, as it is on disk.
      doc["version"] = v.W.IsOpen(file) ? Json(v.W.Version(file)) : Json(nullptr);
      Json list = Json::array();
      for (; i < edits->size() && (*edits)[i].At.File == file; ++i)
        list.push_back(TextEdit(loc, (*edits)[i].At, (*edits)[i].Text));
      Json change = Json::object();
      change["textDocument"] = std::move(doc);
      change["edits"] = std::move(list);
      changes.push_back(std::move(change));
    }
    we["documentChanges"] = std::move(changes);
  } else {
    Json changes = Json::object();
    // A key not yet there starts as null, and push_back turns null into an array, so the first
    // edit of a file needs no case of its own.
    for (const lang::Edit& e : *edits) changes[v.W.URI(e.At.File)].push_back(TextEdit(loc, e.At, e.Text));
    we["changes"] = std::move(changes);
  }
  return we;
}

Json WorkspaceSymbols(const View& v, std::string_view query) {
  // Enough to choose from; the editor narrows the list as more is typed.
  constexpr std::size_t kLimit = 200;
  Json out = Json::array();
  Locator loc(v);
  for (const lang::SymbolTable::Match& m : v.Symbols().Search(query, kLimit)) {
    Json s = Json::object();
    s["name"] = std::string(m.Name);
    s["kind"] = m.Target.Part ? 23 : 5;  // Struct, Class (as in the document's symbols)
    if (!m.Container.empty()) s["containerName"] = std::string(m.Container);
    s["location"] = loc.Location(m.Token);
    out.push_back(std::move(s));
  }
  return out;
}

// The count leaves the declaration out, so a name that nothing cites reads "cited by 0". A file
// without a text gives an empty list, not null.
Json Lenses(const View& v, const std::string& name) {
  Json out = Json::array();
  if (!v.W.Text(name)) return out;
  Locator loc(v);
  const lang::Index& x = v.Index();
  for (const auto& [t, span] : lang::Declared(v.R, name)) {
    const std::vector<lang::Span> refs = lang::References(x, t, false);
    const Range r = loc.RangeOf(span);
    Json locations = Json::array();
    for (const lang::Span& s : refs) locations.push_back(loc.Location(s));
    Json cmd = Json::object();
    cmd["title"] = refs.size() == 1 ? std::string("cited by 1") : fmt::format("cited by {}", refs.size());
    cmd["command"] = "editor.action.showReferences";
    // What the editor's command needs to open the list: the document, the position and the
    // locations, all worked out here for each lens.
    cmd["arguments"] = Json::array({v.W.URI(name), ToJson(r.Start), std::move(locations)});
    Json lens = Json::object();
    lens["range"] = ToJson(r);
    lens["command"] = std::move(cmd);
    out.push_back(std::move(lens));
  }
  return out;
}

Json Links(const View& v, const std::string& name) {
  Json out = Json::array();
  if (!v.W.Text(name)) return out;
  Locator loc(v);
  for (const lang::Link& l : lang::Links(v.R, name)) {
    Json j = Json::object();
    j["range"] = ToJson(loc.RangeOf(l.At));
    if (l.To.Doc) {
      const std::string_view file = l.To.Doc->File;
      // The line goes into the fragment: a target whose Pos.Line is 12 ends in #L12.
      j["target"] = fmt::format("{}#L{}", v.W.URI(file), l.To.Doc->Pos.Line);
      j["tooltip"] = std::string(l.To.Doc->Title());
    } else {
      j["target"] = l.URL;
    }
    out.push_back(std::move(j));
  }
  return out;
}

}  // namespace quarvel::lsp
