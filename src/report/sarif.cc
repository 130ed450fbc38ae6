/*
 * Writes the findings as a SARIF log with a single run. Sarif first picks one finding per code to
 * describe that code's rule and numbers the rules, then writes rules and results in one pass
 * through a JsonWriter that the helpers share. Each helper writes at the writer's current
 * position, so a key must come just before its value and each Begin needs its End in the right
 * order. Results keep the order of the input, which ties them to their fingerprints by position.
 */
#include <cctype>
#include <map>

#include "base/json.h"
#include "base/markdown.h"
#include "report/report.h"

namespace quarvel::report {

namespace {

constexpr std::string_view kSchema =
    "https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/sarif-schema-2.1.0.json";
// GitHub keeps at most 1,000 characters of a rule's descriptions.
constexpr std::size_t kDescriptionBytes = 1000;

// Severities other than error and warning fall through to "note", so a new one would as well.
std::string_view level(diag::Severity s) {
  if (s == diag::kError) return "error";
  if (s == diag::kWarning) return "warning";
  return "note";
}

// s cut to at most n bytes at a character boundary, with "…" when cut.
std::string cut(std::string_view s, std::size_t n) {
  if (s.size() <= n) return std::string(s);
  // s[end] is the first byte dropped. While it continues a character, the loop steps back, so no
  // character is split. With n = 1000 at most 997 bytes of s stay. The subtraction is unsigned, so
  // n must be at least 3.
  std::size_t end = n - 3;  // space for "…"
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return std::string(s.substr(0, end)) + "…";
}

// Text in a fenced code block whose fence no line of it holds.
void fenced(std::string& out, std::string_view code) {
  // Code that itself holds "```" gets a fence of four backticks, since a shorter run inside cannot
  // close a longer fence.
  std::string fence = "```";
  while (code.find(fence) != std::string_view::npos) fence += '`';
  out += fence + "\n";
  out += code;
  // The closing fence counts only at the start of a line.
  if (!code.ends_with('\n')) out += '\n';
  out += fence + "\n";
}

// The explanation as Markdown, then the catalogue's example and its fixed
// form as code.
std::string markdown(std::string_view text, const Finding& f) {
  std::string out = base::MarkdownText(text);
  if (!f.Example.empty()) {
    out += "\n\nExample:\n\n";
    fenced(out, f.Example);
  }
  if (!f.Fixed.empty()) {
    out += "\nFixed:\n\n";
    fenced(out, f.Fixed);
  }
  return out;
}

// endCol is exclusive, as SARIF wants it, so it goes out unchanged: 10 for text in columns 5 to 9.
// A 0 means unknown and the key is left out; a reader then takes the region to the end of the
// line.
void region(base::JsonWriter& w, int line, int col, int endLine, int endCol) {
  w.BeginObject();
  w.Key("startLine");
  w.Int(line);
  w.Key("startColumn");
  w.Int(col);
  w.Key("endLine");
  w.Int(endLine);
  if (endCol > 0) {
    w.Key("endColumn");
    w.Int(endCol);
  }
  w.EndObject();
}

// Adds a key to the object the caller has open, so it must be called between that object's Begin
// and End.
void artifact(base::JsonWriter& w, std::string_view uri) {
  w.Key("artifactLocation");
  w.BeginObject();
  w.Member("uri", uri);
  w.EndObject();
}

// Missing texts fall back from explanation to title to code, so the descriptions are not left
// empty for a finding that has a code.
void rule(base::JsonWriter& w, const Finding& f) {
  const std::string_view title = f.Title.empty() ? f.Code : f.Title;
  const std::string_view explanation = f.Explanation.empty() ? title : f.Explanation;
  w.BeginObject();
  w.Member("id", f.Code);
  w.Member("name", f.Code);
  w.Key("shortDescription");
  w.BeginObject();
  // A text never has more characters than bytes, so a cut by bytes keeps to the limit in
  // characters too.
  w.Member("text", cut(title, kDescriptionBytes));
  w.EndObject();
  w.Key("fullDescription");
  w.BeginObject();
  // Only the first paragraph; without a blank line find returns npos and substr takes the whole
  // text. The help below carries it uncut.
  w.Member("text", cut(explanation.substr(0, explanation.find("\n\n")), kDescriptionBytes));
  w.EndObject();
  w.Key("help");
  w.BeginObject();
  w.Member("text", explanation);
  w.Member("markdown", markdown(explanation, f));
  w.EndObject();
  w.Key("defaultConfiguration");
  w.BeginObject();
  w.Member("level", level(f.Severity));
  w.EndObject();
  w.EndObject();
}

}  // namespace

std::string Sarif(const Input& in) {
  // Rules in byte order of code; each result names its rule's place.
  std::map<std::string_view, const Finding*> firsts;
  // try_emplace keeps the first finding of a code and ignores later ones. The pointers lead into
  // in.Findings, which must stay unchanged while they are used.
  for (const Finding& f : in.Findings) firsts.try_emplace(f.Code, &f);
  std::map<std::string_view, int> index;
  // The size is read before the insertion, so codes get 0, 1, 2 in map order, the same order in
  // which the rules are written below.
  for (const auto& [code, f] : firsts) index.emplace(code, static_cast<int>(index.size()));
  const std::vector<Fingerprint> prints = Fingerprints(in.Findings);

  base::JsonWriter w(base::kIndentedStyle);
  w.BeginObject();
  w.Member("$schema", kSchema);
  w.Member("version", "2.1.0");
  w.Key("runs");
  w.BeginArray();
  w.BeginObject();
  w.Key("tool");
  w.BeginObject();
  w.Key("driver");
  w.BeginObject();
  w.Member("name", "quarvel");
  w.Member("version", in.Version);
  w.Member("semanticVersion", in.Version);
  w.Key("rules");
  w.BeginArray();
  for (const auto& [code, f] : firsts) rule(w, *f);
  w.EndArray();
  w.EndObject();
  w.EndObject();
  // Tells readers that a character above U+FFFF takes one column, not the two units of UTF-16.
  w.Member("columnKind", "unicodeCodePoints");
  w.Key("results");
  w.BeginArray();
  for (std::size_t i = 0; i < in.Findings.size(); ++i) {
    const Finding& f = in.Findings[i];
    const std::string uri = PathUri(f.File);
    w.BeginObject();
    w.Member("ruleId", f.Code);
    w.Key("ruleIndex");
    // The lookup finds an entry for each finding, since index was built from these same codes; a
    // missing one would silently become 0.
    w.Int(index[f.Code]);
    w.Member("level", level(f.Severity));
    w.Key("message");
    w.BeginObject();
    w.Member("text", f.Hint.empty() ? std::string(f.Message) : std::string(f.Message) + "\nfix: " + std::string(f.Hint));
    w.EndObject();
    w.Key("locations");
    w.BeginArray();
    w.BeginObject();
    w.Key("physicalLocation");
    w.BeginObject();
    artifact(w, uri);
    w.Key("region");
    region(w, f.Line, f.Col, f.EndLine, f.EndCol);
    w.EndObject();
    w.EndObject();
    w.EndArray();
    w.Key("partialFingerprints");
    w.BeginObject();
    // GitHub matches alerts between runs by this value. The occurrence after the colon keeps equal
    // findings in one file apart.
    w.Member("primaryLocationLineHash", Hex(prints[i].Hash) + ":" + std::to_string(prints[i].Occurrence));
    w.EndObject();
    if (!f.Fixes.empty()) {
      w.Key("fixes");
      w.BeginArray();
      // Each edit becomes a fix of its own with one replacement, so several edits read as separate
      // proposals, not as parts of one change.
      for (const Edit& e : f.Fixes) {
        w.BeginObject();
        w.Key("description");
        w.BeginObject();
        w.Member("text", f.Hint.empty() ? f.Message : f.Hint);
        w.EndObject();
        w.Key("artifactChanges");
        w.BeginArray();
        w.BeginObject();
        artifact(w, uri);
        w.Key("replacements");
        w.BeginArray();
        w.BeginObject();
        w.Key("deletedRegion");
        region(w, e.Line, e.Col, e.EndLine, e.EndCol);
        w.Key("insertedContent");
        w.BeginObject();
        w.Member("text", e.Text);
        w.EndObject();
        w.EndObject();
        w.EndArray();
        w.EndObject();
        w.EndArray();
        w.EndObject();
      }
      w.EndArray();
    }
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  w.EndArray();
  w.EndObject();
  return w.Finish();
}

}  // namespace quarvel::report
