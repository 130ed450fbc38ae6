#include <fmt/format.h>

#include "base/text.h"
#include "lsp/context.h"
#include "lsp/features.h"
#include "lsp/markdown.h"

namespace quarvel::lsp {

using base::Json;

namespace {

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

Json Hover(const View& v, const std::string& name, Position p) {
  const std::string* text = v.W.Text(name);
  if (!text) return nullptr;
  const Place place = Locate(v.R, name, *text, v.LinesOf(name), p, v.Enc);
  if (place.Token < 0) return nullptr;
  const std::string lang = Lang(v.R, place);
  if (auto cited = RefUnder(v.R, place)) {
    const doc::Document* t = cited->Res.Target;
    if (!t) return Markdown(MarkdownCode(cited->Res.ID) + " is not among the workspace's files");
    std::string s = fmt::format("**{}** — {} {}", MarkdownText(t->Title()), MarkdownText(t->KindLabel(lang)),
                                MarkdownCode(t->ID));
    if (!cited->Res.Path.empty()) {
      const doc::Entry* part = cited->Res.Path.back();
      s += fmt::format("\n\n{} {}", MarkdownText(part->El->Label(lang)), MarkdownText(part->Key()));
      if (const doc::Entry* sum = part->FieldByRole("text"))
        if (const doc::Val* val = sum->Value(); val && !val->Unresolved) s += ": " + MarkdownText(val->Text());
    }
    return Markdown(std::move(s));
  }
  const schema::Element* el = place.Element();
  if (!el) return nullptr;
  if (place.Token == 0) return Markdown(ElementText(*el, lang));
  // An option's name among the values.
  if (const schema::Arg* opt = el->Option(place.Tokens[static_cast<std::size_t>(place.Token)].Text))
    return Markdown(fmt::format("**{}** — option of {}\n\n{}",
                                MarkdownText(opt->Labels.Get(lang).empty() ? schema::Humanize(opt->Name)
                                                                           : std::string(opt->Labels.Get(lang))),
                                MarkdownCode(el->Name), ArgText(*opt)));
  return nullptr;
}

}  // namespace quarvel::lsp
