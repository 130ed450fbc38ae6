#include "html/highlight.h"

#include "base/utf8.h"
#include "html/escape.h"
#include "syntax/tokens.h"

namespace quarvel::html {

namespace {

void Span(std::string& out, std::string_view cls, std::string_view text) {
  out += "<span class=\"";
  out += cls;
  out += "\">";
  AppendEscaped(out, text);
  out += "</span>";
}

}  // namespace

std::string Highlight(std::string_view source) {
  std::string out;
  out.reserve(source.size() * 2);
  // Every byte of a line is shown in its line: a carriage return too, and
  // the mark, if any, as the first line's first bytes (a keyword's).
  const syntax::TokenStream tokens(source, syntax::Breaks::kLfOnly, false);
  const syntax::LineTable& lines = tokens.Lines();
  for (std::size_t l = 0; l < lines.Count(); ++l) {
    std::size_t at = lines.Start(l);  // what is written of the line so far
    auto upTo = [&](std::size_t to) {  // indentation and blanks, as they are
      out.append(source.substr(at, to - at));
      at = to;
    };
    bool first = true;
    for (const syntax::Token& t : tokens.Tokens(l)) {
      upTo(t.Offset);
      const std::string_view w = tokens.Text(t);
      if (t.Kind == syntax::TokenKind::kString || t.Kind == syntax::TokenKind::kBadString) {
        Span(out, "hl-s", w);
      } else if (first) {
        Span(out, "hl-k", w);
      } else if (t.Kind == syntax::TokenKind::kIdent && w == "unresolved") {
        Span(out, "hl-u", w);
      } else if (t.Kind == syntax::TokenKind::kDate || t.Kind == syntax::TokenKind::kNumber) {
        Span(out, "hl-n", w);
      } else {
        AppendEscaped(out, w);
      }
      at += t.Len;
      first = false;
    }
    if (const std::string_view c = tokens.CommentOf(l); !c.empty()) {
      upTo(static_cast<std::size_t>(c.data() - source.data()));
      Span(out, "hl-c", c);
      at += c.size();
    }
    upTo(lines.End(l));
    if (l + 1 < lines.Count()) upTo(lines.Start(l + 1));  // the line end
  }
  return out;
}

std::string FileName(std::string_view id) {
  std::string lowered;
  lowered.reserve(id.size() + 8);
  for (char c : id) {
    if (c == '/') {
      lowered += "--";
    } else {
      lowered += c;
    }
  }
  std::string name;
  name.reserve(lowered.size());
  for (std::size_t i = 0; i < lowered.size();) {
    base::Rune r = base::DecodeRune(lowered, i);
    i += r.size;
    char32_t cp = base::LowerRune(r.cp);
    bool keep = cp == '-' || cp == '.' || cp == '_' || (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z');
    name += keep ? static_cast<char>(cp) : '-';
  }
  std::size_t b = name.find_first_not_of(".-");
  if (b == std::string::npos) return "document.html";
  std::size_t e = name.find_last_not_of(".-");
  return name.substr(b, e - b + 1) + ".html";
}

}  // namespace quarvel::html
