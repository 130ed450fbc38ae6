/*
 * Turns compile findings into protocol diagnostics and sends a file's list only when it has
 * changed. A finding's place goes from the parser's line and column to a byte offset, and from
 * there to a protocol position in the client's encoding. Lists are written straight to text, and
 * Publications keeps just a hash of each for comparison. Update handles a whole compile and clears
 * the files left without findings, while Render and Publish handle one file at a time.
 */
#include "lsp/diagnostics.h"

#include <charconv>
#include <optional>

#include <unordered_set>
#include <vector>

#include "base/utf8.h"
#include "diag/codes.h"
#include "lsp/token.h"
#include "lsp/uri.h"

namespace quarvel::lsp {

using base::Json;

namespace {

// The protocol's numbers; whatever is neither an error nor a warning counts as information.
int Severity(std::string_view code) {
  const diag::Severity s = diag::SeverityOf(code);
  if (s == diag::kError) return 1;
  if (s == diag::kWarning) return 2;
  return 3;
}

}  // namespace

Json ToJson(const Position& p) {
  Json j = Json::object();
  j["line"] = p.Line;
  j["character"] = p.Character;
  return j;
}

Json ToJson(const Range& r) {
  Json j = Json::object();
  j["start"] = ToJson(r.Start);
  j["end"] = ToJson(r.End);
  return j;
}

Range TokenRange(const Lines& lines, int line, int col, Encoding e) {
  const lang::SourceLines& src = lines.Source();
  if (line < 1 || line > src.Count()) {
    const Position end = lines.At(std::string_view::npos, e);
    return Range{end, end};
  }
  // Found in the parser's line, whose numbers the finding has; placed by
  // byte offset in the protocol's, which a lone CR splits.
  const std::string_view text = src.Line(line);
  const std::size_t start = ByteOfChar(text, col);
  const std::size_t len = TokenBytesAt(text, start, line, col);
  const std::size_t end = len == 0 ? text.size() : start + len;
  // Where the parser's line starts in the whole text; start and end count from there.
  const std::size_t base = src.Start(line);
  // A token ends at the protocol's line end at the latest.
  const Position from = lines.At(base + start, e);
  Position to = lines.At(base + end, e);
  if (to.Line != from.Line) to = lines.At(lines.Start(static_cast<std::size_t>(from.Line)) + lines.Line(static_cast<std::size_t>(from.Line)).size(), e);
  return Range{from, to};
}

Range CharRange(const Lines& lines, int line, int col, int end_line, int end_col, Encoding e) {
  const lang::SourceLines& src = lines.Source();
  // Found in the parser's lines, whose numbers the finding has; placed by
  // byte offset in the protocol's, which a lone CR splits.
  auto at = [&](int l, int c) {
    if (l < 1 || l > src.Count()) return lines.At(std::string_view::npos, e);
    return lines.At(src.Start(l) + ByteOfChar(src.Line(l), c), e);
  };
  const Position start = at(line, col);
  Position end = end_line == 0 ? start : at(end_line, end_col);
  // An end before the start would be no valid range, so it collapses: 4:7 to 4:3 becomes an empty
  // range at 4:7.
  if (end.Line < start.Line || (end.Line == start.Line && end.Character < start.Character)) end = start;
  return Range{start, end};
}

namespace {

void WritePosition(base::JsonWriter& w, const Position& p) {
  w.BeginObject();
  w.Key("line");
  w.Int(p.Line);
  w.Key("character");
  w.Int(p.Character);
  w.EndObject();
}

}  // namespace

void WriteJson(base::JsonWriter& w, const diag::Diagnostic& d, const Lines& lines, Encoding e) {
  // The writer puts members out in the order of the calls, so each Key must be followed directly
  // by its value.
  auto range = [&](const Range& r) {
    w.BeginObject();
    w.Key("start");
    WritePosition(w, r.Start);
    w.Key("end");
    WritePosition(w, r.End);
    w.EndObject();
  };
  w.BeginObject();
  w.Key("range");
  range(CharRange(lines, d.Line, d.Col, d.EndLine, d.EndCol, e));
  w.Key("severity");
  w.Int(Severity(d.Code));
  w.Key("code");
  w.String(d.Code);
  w.Key("source");
  w.String("quarvel");
  w.Key("message");
  w.String(d.Message);
  if (const diag::Location* other = d.Related.get()) {
    // Where the finding's other place is: the first document with a
    // repeated id, at its kind word.
    w.Key("relatedInformation");
    w.BeginArray();
    w.BeginObject();
    w.Key("location");
    w.BeginObject();
    w.Key("uri");
    // An absolute path becomes a file URI; any other name goes out as it is.
    w.String(other->File.starts_with('/') ? FileURI(other->File) : std::string(other->File));
    w.Key("range");
    // The line table at hand is that of the finding's own file, so the other place is just shifted
    // to count from zero, 3:1 becoming 2:0, and given as an empty range.
    const Position at{other->Line - 1, other->Col - 1};
    range(Range{at, at});
    w.EndObject();
    w.Key("message");
    w.String("first used here");  // the only finding with a related place
    w.EndObject();
    w.EndArray();
  }
  // Written even when it stays empty. The client hands it back with a code action request, where
  // Actions reads "fix" and "edit" from it.
  w.Key("data");
  w.BeginObject();
  if (!d.Fix.empty()) {
    w.Key("fix");
    w.String(d.Fix);
  }
  if (const diag::CodeInfo* info = diag::Lookup(d.Code)) {
    w.Key("title");
    w.String(info->title);
  }
  if (d.Exact) {
    const diag::Edit& x = *d.Exact;
    w.Key("edit");
    w.BeginObject();
    w.Key("range");
    // The edit has its own range, which need not be that of the finding.
    range(CharRange(lines, x.Line, x.Col, x.EndLine, x.EndCol, e));
    w.Key("newText");
    w.String(x.Text);
    w.EndObject();
  }
  w.EndObject();
  w.EndObject();
}

void Publications::Update(const compile::Result& r, Encoding e, const Send& send,
                          const std::function<Bom(std::string_view name)>& bom) {
  std::unordered_map<std::string_view, const compile::Source*> sources;
  for (const compile::Source& s : r.Sources) sources.emplace(s.Name, &s);
  std::unordered_set<std::string_view> now;  // files with findings in r
  const diag::List& all = r.Diagnostics;     // sorted: a file's findings stand together
  // Each round takes the run [i, j) of one file: for files a, a, b the runs are [0, 2) and [2, 3).
  // Were the list not sorted, a file would be sent once for each of its runs, the last replacing
  // the others.
  for (std::size_t i = 0; i < all.size();) {
    std::size_t j = i;
    while (j < all.size() && all[j].File == all[i].File) ++j;
    auto src = sources.find(all[i].File);
    // Findings in a file that is not among the sources are not sent, and a list sent for it
    // earlier is cleared below.
    if (src != sources.end()) {
      const Lines lines(src->second->Content, bom ? bom(src->second->Name) : Bom::kSkipped);
      base::JsonWriter w(base::kCompactStyle);
      w.BeginArray();
      for (std::size_t k = i; k < j; ++k) WriteJson(w, all[k], lines, e);
      w.EndArray();
      const std::string text = w.Finish();
      const std::size_t hash = std::hash<std::string_view>()(text);
      now.insert(src->second->Name);
      // Stores the hash only for a file not seen before; for a known one, it still points to the
      // old hash to compare with.
      auto [it, fresh] = last_.try_emplace(std::string(src->second->Name), hash);
      if (fresh || it->second != hash) {
        it->second = hash;
        send(src->second->Name, text);
      }
    }
    i = j;
  }
  for (auto it = last_.begin(); it != last_.end();) {
    if (now.contains(it->first)) {
      ++it;
      continue;
    }
    // Sent before the erase, which destroys the name. With its entry gone, the file is not cleared
    // again by the next call.
    send(it->first, "[]");
    it = last_.erase(it);
  }
}

std::string Publications::Render(std::string_view text, std::span<const diag::Diagnostic> found, Encoding e,
                                 Bom bom) {
  // Publish knows an empty list by exactly this text.
  if (found.empty()) return "[]";
  const Lines lines(text, bom);
  base::JsonWriter w(base::kCompactStyle);
  w.BeginArray();
  for (const diag::Diagnostic& d : found) WriteJson(w, d, lines, e);
  w.EndArray();
  return w.Finish();
}

void Publications::Publish(std::string_view name, std::string_view list, const Send& send) {
  auto it = last_.find(std::string(name));
  if (list == "[]") {
    // Nothing was sent for this file, so there is nothing to clear.
    if (it == last_.end()) return;
    last_.erase(it);
    send(name, "[]");
    return;
  }
  // Update hashes the same compact text in the same way, so the two can take turns on one file
  // without sending an unchanged list again.
  const std::size_t hash = std::hash<std::string_view>()(list);
  if (it != last_.end() && it->second == hash) return;
  last_[std::string(name)] = hash;
  send(name, list);
}

void Publications::Publish(std::string_view name, std::string_view text, std::span<const diag::Diagnostic> found,
                           Encoding e, Bom bom, const Send& send) {
  Publish(name, Render(text, found, e, bom), send);
}

}  // namespace quarvel::lsp
