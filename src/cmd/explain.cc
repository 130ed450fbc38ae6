/*
 * Prints entries of the catalogue of diagnostic codes: one aligned line per code when none is
 * named, a full page for each one named, or records with --json. Every argument is looked up
 * before anything goes to out, so one unknown code means no partial output. Text pages are built
 * whole in a string, with the explanation wrapped and the examples kept line for line.
 */
#include <fmt/format.h>

#include "base/quote.h"
#include "base/utf8.h"
#include "cmd/cmd.h"
#include "diag/codes.h"
#include "diag/suggest.h"

namespace quarvel::cmd {

namespace {

// Lines of a terminal page: text is wrapped at this many characters.
constexpr std::size_t kWidth = 80;

// One paragraph wrapped at kWidth characters, each line after indent.
void Wrap(std::string& out, std::string_view paragraph, std::string_view indent) {
  std::size_t used = 0;
  while (!paragraph.empty()) {
    const std::size_t space = paragraph.find(' ');
    const std::string_view word = paragraph.substr(0, space);
    paragraph.remove_prefix(space == std::string_view::npos ? paragraph.size() : space + 1);
    if (word.empty()) continue;
    const std::size_t n = base::CountChars(word);
    // The 1 is the joining space: with no indent, a line holding 74 characters takes a word of 5
    // (80 in all) but not one of 6. A word too long for any line is not split; it starts its own
    // line and overruns.
    if (used > 0 && used + 1 + n > kWidth - indent.size()) {
      out += '\n';
      used = 0;
    }
    if (used == 0) {
      out += indent;
    } else {
      out += ' ';
      ++used;
    }
    out += word;
    used += n;
  }
  out += '\n';
}

// A .qvl text shown indented by four spaces, empty lines left empty.
void Block(std::string& out, std::string_view text) {
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    const std::string_view line = text.substr(0, nl);
    // A last line without a newline still gets one, and a final newline adds no empty line: "a\nb"
    // and "a\nb\n" come out the same.
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (!line.empty()) out += "    ";
    out += line;
    out += '\n';
  }
}

std::string Page(const diag::CodeInfo& c) {
  std::string out = fmt::format("{} ({}): {}\n", c.code, c.severity, c.title);
  std::string_view rest = c.explanation;
  while (!rest.empty()) {
    const std::size_t end = rest.find("\n\n");
    out += '\n';
    Wrap(out, rest.substr(0, end), "");
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 2);
  }
  out += "\nExample:\n\n";
  Block(out, c.example);
  out += "\nFixed:\n\n";
  Block(out, c.fixed);
  return out;
}

// Writes only the object, leaving any enclosing array and Finish to the caller, so that it serves
// both for a lone record and within a list.
void Record(base::JsonWriter& w, const diag::CodeInfo& c) {
  w.BeginObject();
  for (auto [key, value] : {std::pair{"code", c.code}, {"severity", c.severity}, {"title", c.title},
                            {"explanation", c.explanation}, {"example", c.example}, {"fixed", c.fixed}}) {
    w.Key(key);
    w.String(value);
  }
  w.EndObject();
}

}  // namespace

int cmdExplain(const Args& args, std::ostream& out, std::ostream& err) {
  FlagSet flags("explain");
  flags.Bool("json", "print the pages as JSON records");
  switch (flags.Parse(reorder(args, {}), err)) {
    case FlagSet::Outcome::kHelp: return 0;
    case FlagSet::Outcome::kError: return 2;
    case FlagSet::Outcome::kOk: break;
  }
  std::vector<const diag::CodeInfo*> pages;
  for (const std::string& word : flags.Args()) {
    const diag::CodeInfo* c = diag::Lookup(word);
    if (!c) {
      std::vector<std::string> codes;
      for (const diag::CodeInfo& k : diag::Catalogue()) codes.emplace_back(k.code);
      // Only the search for a near code uses the upper-case form; the message quotes the word as
      // typed.
      std::string upper(word);
      for (char& ch : upper)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
      const std::string near = diag::Closest(upper, codes);
      err << "quarvel explain: unknown code " << base::Quote(word);
      if (!near.empty()) err << "; did you mean " << near << "?";
      err << "\nrun quarvel explain to list every code\n";
      return 2;
    }
    pages.push_back(c);
  }
  // Must be taken before the catalogue fills pages, which would then no longer tell a bare call
  // from named codes.
  const bool all = pages.empty();
  if (all)
    for (const diag::CodeInfo& c : diag::Catalogue()) pages.push_back(&c);
  if (flags.GetBool("json")) {
    // One record for one code asked for; a list otherwise.
    base::JsonWriter w(base::kIndentedStyle, &out);
    if (pages.size() == 1 && !all) {
      Record(w, *pages[0]);
    } else {
      w.BeginArray();
      for (const diag::CodeInfo* c : pages) Record(w, *c);
      w.EndArray();
    }
    w.Finish();
    return 0;
  }
  if (all) {
    std::size_t width = 0;
    for (const diag::CodeInfo* c : pages) width = std::max(width, c->code.size());
    for (const diag::CodeInfo* c : pages) out << fmt::format("{:<{}}  {:<7}  {}\n", c->code, width, c->severity, c->title);
    return 0;
  }
  for (std::size_t i = 0; i < pages.size(); ++i) out << (i > 0 ? "\n" : "") << Page(*pages[i]);
  return 0;
}

}  // namespace quarvel::cmd
