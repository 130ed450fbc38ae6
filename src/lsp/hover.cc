/*
 * Builds a hover as one Markdown string from two separate sources: what the language layer says of
 * the place under the cursor, and the catalogue text of the findings whose ranges cover it. Hover
 * asks Usual and Explained in turn and joins their texts under a horizontal rule, so a broken spot
 * still shows its usual help. Either source alone is enough, and the answer is null when both have
 * nothing. Everything is read through the View, and nothing is kept between calls.
 */
#include <algorithm>

#include <fmt/format.h>

#include "base/markdown.h"
#include "base/text.h"
#include "diag/codes.h"
#include "lang/query.h"
#include "lsp/context.h"
#include "lsp/features.h"

namespace quarvel::lsp {

using base::Json;
using base::MarkdownCode;
using base::MarkdownText;

namespace {

// The pieces come in a fixed order and absent ones leave no gap: a required argument with a role
// and no target reads as name, type, ", role ...", ", required". Values are listed for the type
// "enum" alone.
std::string ArgText(const schema::Arg& a) {
  std::string s = MarkdownCode(a.Name) + " " + MarkdownText(a.Type);
  if (a.Type == "enum" && !a.Values.empty()) {
    s += " (" + MarkdownText(base::Join(a.ValueNames())) + ")";
  }
  if (!a.Target.empty()) s += " of " + MarkdownText(a.Target);
  if (!a.Role.empty()) s += ", role " + MarkdownText(a.Role);
  if (a.Required) s += ", required";
  return s;
}

// The element's label, shape, value types, role, whether it is required, and
// its module.
std::string ElementText(const schema::Element& el, std::string_view lang) {
  std::vector<std::string> lines;
  lines.push_back(fmt::format("**{}** {} — {}", MarkdownText(el.Label(lang)), MarkdownCode(el.Name),
                              schema::String(el.Shape)));
  if (el.Value) lines.push_back("value: " + ArgText(*el.Value));
  for (const schema::Arg* a : el.Args) lines.push_back("arg: " + ArgText(*a));
  for (const schema::Arg* a : el.Options) lines.push_back("option: " + ArgText(*a));
  // Kinds, items and parts get no such line. For the other shapes required wins over recommended
  // when both are set.
  if (el.Shape != schema::Shape::kKind && el.Shape != schema::Shape::kItem && el.Shape != schema::Shape::kPart)
    lines.push_back(el.Required ? "required" : el.Recommended ? "recommended" : "optional");
  lines.push_back("module " + MarkdownCode(el.Module));
  return base::Join(lines, "\n\n");
}

Json Markdown(std::string text) {
  Json c = Json::object();
  c["kind"] = "markdown";
  c["value"] = std::move(text);
  Json h = Json::object();
  h["contents"] = std::move(c);
  return h;
}

}  // namespace

namespace {

// The hover of the keyword, reference or option at p, without findings.
Json Usual(const View& v, const std::string& name, Position p) {
  const std::string* text = v.W.Text(name);
  // Must come before Locate, which is given the text by reference.
  if (!text) return nullptr;
  const Place place = Locate(v.R, name, *text, v.LinesOf(name), p, v.Enc);
  const lang::Facts f = lang::HoverAt(v.R, place);
  const std::string& lang = f.Lang;
  switch (f.Of) {
    case lang::Facts::Sort::kNone: return nullptr;
    // Only the id is used here, since the target document is not in the workspace to give a title
    // or kind.
    case lang::Facts::Sort::kElsewhere: return Markdown(MarkdownCode(f.ID) + " is not among the workspace's files");
    case lang::Facts::Sort::kReference: {
      std::string s = fmt::format("**{}** — {} {}", MarkdownText(f.Doc->Title()), MarkdownText(f.Doc->KindLabel(lang)),
                                  MarkdownCode(f.Doc->ID));
      // A reference to a whole document stops at the line above; the summary is shown only along
      // with a part.
      if (f.Part) {
        s += fmt::format("\n\n{} {}", MarkdownText(f.Part->El->Label(lang)), MarkdownText(f.Part->Key()));
        if (!f.Summary.empty()) s += ": " + MarkdownText(f.Summary);
      }
      return Markdown(std::move(s));
    }
    case lang::Facts::Sort::kElement: return Markdown(ElementText(*f.Element, lang));
    case lang::Facts::Sort::kOption: {
      const schema::Arg* opt = f.Option;
      // An option without a label in the document's language is shown under its humanized name.
      return Markdown(fmt::format("**{}** — option of {}\n\n{}",
                                  MarkdownText(opt->Labels.Get(lang).empty() ? schema::Humanize(opt->Name)
                                                                             : std::string(opt->Labels.Get(lang))),
                                  MarkdownCode(f.Element->Name), ArgText(*opt)));
    }
  }
  return nullptr;
}

// The catalogue's page of each code found at p (once each, in the order of
// the findings): title and explanation.
std::string Explained(const View& v, const std::string& name, Position p) {
  std::string out;
  std::vector<std::string_view> shown;
  const Lines lines = v.LinesOf(name);
  auto before = [](Position a, Position b) { return a.Line < b.Line || (a.Line == b.Line && a.Character < b.Character); };
  for (const diag::Diagnostic& d : v.FindingsOf(name)) {
    const Range r = CharRange(lines, d.Line, d.Col, d.EndLine, d.EndCol, v.Enc);
    // Both ends count as inside, so a cursor just behind the last character still matches: a
    // finding over characters 2 to 7 of a line is explained at 2 and at 7, but not at 1 or 8.
    if (before(p, r.Start) || before(r.End, p)) continue;
    const diag::CodeInfo* c = diag::Lookup(d.Code);
    // Codes that the catalogue lacks are passed over, and two findings of one code at p give a
    // single page.
    if (!c || std::find(shown.begin(), shown.end(), c->code) != shown.end()) continue;
    shown.push_back(c->code);
    if (!out.empty()) out += "\n\n---\n\n";
    // Title and explanation go in unescaped, so Markdown written in the catalogue takes effect,
    // unlike the labels and titles that pass through MarkdownText.
    out += fmt::format("`{}` — {}\n\n{}", c->code, c->title, c->explanation);
  }
  return out;
}

}  // namespace

Json Hover(const View& v, const std::string& name, Position p) {
  Json usual = Usual(v, name, p);
  const std::string explained = Explained(v, name, p);
  if (explained.empty()) return usual;
  // Tested before the indexing below, which would turn a null value into an object instead of
  // failing.
  if (usual.is_null()) return Markdown(explained);
  // A reply from Usual that is not null was made by Markdown, so this path exists and holds a
  // string; the reference lets the text grow in place. A change to the shape Markdown returns must
  // be made here too.
  std::string& value = usual["contents"]["value"].get_ref<std::string&>();
  value += "\n\n---\n\n" + explained;
  return usual;
}

}  // namespace quarvel::lsp
