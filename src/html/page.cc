// The page and index markup. Every inserted value goes through escape.h:
// Text for element content and attribute values, URL for href; the
// highlighted source, escaped by the highlighter, is the one thing inserted
// as it is. Block elements start lines of their own; nothing is indented.

#include <algorithm>
#include <functional>
#include <utility>

#include "html/escape.h"
#include "html/render.h"

namespace quarvel::html {

namespace {

// Appends an escaped value.
class markup {
 public:
  markup& raw(std::string_view s) {
    out_ += s;
    return *this;
  }
  markup& text(std::string_view s) {
    AppendEscaped(out_, s);
    return *this;
  }
  markup& url(std::string_view s) {
    out_ += EscapeURL(s);
    return *this;
  }
  // text, wrapped in a link when url is not empty.
  markup& linked(std::string_view s, std::string_view url) {
    if (url.empty()) return text(s);
    return raw("<a href=\"").url(url).raw("\" rel=\"noopener\">").text(s).raw("</a>");
  }
  std::string take() { return std::move(out_); }
  void reserve(std::size_t n) { out_.reserve(n); }
  std::size_t size() const { return out_.size(); }
  // Hands what is made so far to put and starts again in the same buffer.
  bool flush(const std::function<bool(std::string_view)>& put) {
    const bool ok = put(out_);
    out_.clear();
    return ok;
  }

 private:
  std::string out_;
};

void Head(markup& m, std::string_view lang, std::string_view generator, std::string_view title) {
  m.raw("<!DOCTYPE html>\n<html lang=\"").text(lang).raw("\">\n<head>\n<meta charset=\"utf-8\">\n");
  m.raw("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n");
  m.raw("<meta name=\"generator\" content=\"").text(generator).raw("\">\n");
  m.raw("<title>").text(title).raw("</title>\n");
  m.raw(StyleSheet()).raw("\n</head>\n<body>\n<main>\n");
}

// The sub-template "item" for a list of items, each as an li. Children are
// written with an explicit stack: parts nest as deep as the input makes them.
void Items(markup& m, const std::vector<item>& items) {
  struct frame {
    const std::vector<item>* list;
    std::size_t next;
  };
  std::vector<frame> stack{{&items, 0}};
  while (!stack.empty()) {
    frame& f = stack.back();
    if (f.next == f.list->size()) {
      stack.pop_back();
      if (!stack.empty()) m.raw("</ul></li>");
      continue;
    }
    const item& it = (*f.list)[f.next++];
    m.raw("<li><span class=\"text\">").text(it.Text).raw("</span>");
    if (!it.Extra.empty()) m.raw(" <span class=\"extra\">· ").text(it.Extra).raw("</span>");
    if (it.Basis) {
      const basis& b = *it.Basis;
      m.raw("<details><summary>").text(b.Why).raw("</summary><span class=\"why\">");
      m.linked(b.Label, b.URL);
      if (!b.Summary.empty()) m.raw(": ").text(b.Summary);
      m.raw("</span></details>");
    }
    if (!it.Note.empty()) m.raw("<span class=\"note\">").text(it.Note).raw("</span>");
    if (it.Children.empty()) {
      m.raw("</li>");
    } else {
      m.raw("<ul class=\"items\">");
      stack.push_back({&it.Children, 0});  // invalidates f, which is not used again
    }
  }
}

}  // namespace

std::string_view StyleSheet() {
  return "<style>\n"
         ":root{--ink:#1d1d1f;--quiet:#5f6368;--line:#e3e3e6;--accent:#1a5fb4;"
         "--warn-bg:#fff6e0;--warn-border:#e8c26a}\n"
         "*{box-sizing:border-box}\n"
         "body{margin:0;color:var(--ink);background:#fff;"
         "font:16px/1.55 system-ui,-apple-system,\"Segoe UI\",Roboto,\"Helvetica Neue\",Arial,sans-serif}\n"
         "main{max-width:46rem;margin:0 auto;padding:2rem 1.25rem 3rem}\n"
         "a{color:var(--accent)}\n"
         "h1{margin:.2rem 0 1rem;font-size:1.9rem;line-height:1.25}\n"
         "h2{margin:2rem 0 .5rem;font-size:1.2rem;padding-bottom:.25rem;border-bottom:1px solid var(--line)}\n"
         ".kicker{margin:0;font-size:.8rem;letter-spacing:.08em;text-transform:uppercase;color:var(--quiet)}\n"
         "dl.meta{display:grid;grid-template-columns:max-content 1fr;gap:.3rem 1.25rem;margin:1rem 0}\n"
         "dl.meta dt{color:var(--quiet)}\n"
         "dl.meta dd{margin:0}\n"
         ".pending{margin:1.25rem 0;padding:.75rem 1rem;background:var(--warn-bg);"
         "border:1px solid var(--warn-border);border-radius:8px}\n"
         ".pending ul{margin:.4rem 0 0;padding-left:1.25rem}\n"
         ".basis-line{margin:1rem 0}\n"
         ".items{padding-left:1.4rem}\n"
         ".items li{margin:.4rem 0}\n"
         ".extra,.note{font-size:.875rem;color:var(--quiet)}\n"
         ".note{display:block}\n"
         ".items details{display:inline;margin-left:.35rem}\n"
         ".items summary{display:inline;cursor:pointer;font-size:.875rem;color:var(--accent)}\n"
         ".why{display:block;margin:.35rem 0;padding:.4rem .75rem;border-left:3px solid var(--accent);"
         "background:#f5f8fc}\n"
         "footer{margin-top:3rem;padding-top:1rem;border-top:1px solid var(--quiet);"
         "font-size:.875rem;color:var(--quiet)}\n"
         "details.source{margin-top:2rem;padding:.5rem 1rem;border:1px solid var(--line);border-radius:8px}\n"
         "details.source summary{cursor:pointer;color:var(--quiet)}\n"
         "details.source pre{max-height:28rem;overflow:auto;margin:.5rem 0;padding:.75rem;background:#f6f6f7;"
         "font:.8rem/1.5 ui-monospace,SFMono-Regular,Menlo,Consolas,\"Liberation Mono\",monospace}\n"
         ".hl-k{color:#7c3aed;font-weight:600}\n"
         ".hl-s{color:#047857}\n"
         ".hl-c{color:#8a8f98;font-style:italic}\n"
         ".hl-n{color:#b45309}\n"
         ".hl-u{color:#b91c1c;font-weight:600}\n"
         "</style>";
}

std::string WritePage(const page& p) {
  markup m;
  Head(m, p.Lang, p.Generator, p.Title);

  m.raw("<header>\n<p class=\"kicker\">").text(p.Kicker).raw("</p>\n");
  m.raw("<h1>").text(p.Title).raw("</h1>\n");
  if (!p.Meta.empty()) {
    m.raw("<dl class=\"meta\">");
    for (const meta& r : p.Meta) {
      m.raw("<dt>").text(r.K).raw("</dt><dd>").linked(r.V, r.URL).raw("</dd>");
    }
    m.raw("</dl>\n");
  }
  m.raw("</header>\n");

  if (!p.Pending.empty()) {
    m.raw("<aside class=\"pending\"><strong>").text(p.W ? word(*p.W, "pending") : "").raw("</strong><ul>");
    for (const std::string& line : p.Pending) m.raw("<li>").text(line).raw("</li>");
    m.raw("</ul></aside>\n");
  }

  if (p.Basis) {
    m.raw("<p class=\"basis-line\">").text(p.BasisLabel).raw(": ");
    m.linked(p.Basis->Label, p.Basis->URL).raw("</p>\n");
  }

  for (const section& s : p.Sections) {
    const char* list = s.Ordered ? "ol" : "ul";
    m.raw("<section><h2>").text(s.Title).raw("</h2><").raw(list).raw(" class=\"items\">");
    Items(m, s.Items);
    m.raw("</").raw(list).raw("></section>\n");
  }

  if (!p.Source.empty()) {
    m.raw("<details class=\"source\">\n<summary>").text(p.SourceTitle).raw("</summary>\n");
    m.raw("<pre><code>").raw(p.Source).raw("</code></pre>\n</details>\n");
  }

  m.raw("<footer>\n");
  if (!p.Footer.empty()) m.raw("<p>").text(p.Footer).raw("</p>\n");
  m.raw("<p>").text(p.Generated).raw("</p>\n</footer>\n</main>\n</body>\n</html>\n");
  return m.take();
}

std::string WriteIndex(std::string_view lang, const Words& w, const std::vector<link>& links,
                       std::string_view generator) {
  return WriteIndex(lang, w, links.size(), [&](std::size_t i, link& l) { l = links[i]; }, generator);
}

std::string WriteIndex(std::string_view lang, const Words& w, std::size_t count,
                       const std::function<void(std::size_t, link&)>& fill, std::string_view generator) {
  std::string out;
  // Capacity for a typical link each up front: a large index then grows its
  // text once or not at all, instead of through a run of doublings.
  out.reserve(8192 + count * 160);
  WriteIndex(lang, w, count, fill, generator, [&out](std::string_view piece) {
    out += piece;
    return true;
  });
  return out;
}

void WriteIndex(std::string_view lang, const Words& w, std::size_t count,
                const std::function<void(std::size_t, link&)>& fill, std::string_view generator,
                const std::function<bool(std::string_view)>& put) {
  constexpr std::size_t kPiece = 1 << 20;
  markup m;
  m.reserve(std::min<std::size_t>(8192 + count * 160, kPiece + 8192));
  Head(m, lang, generator, word(w, "index"));
  m.raw("<h1>").text(word(w, "index")).raw("</h1>\n<ul class=\"items\">");
  link l;
  for (std::size_t i = 0; i < count; ++i) {
    fill(i, l);
    m.raw("<li><a href=\"").url(l.Href).raw("\">").text(l.Title).raw("</a> <span class=\"extra\">");
    m.text(l.Kicker).raw("</span></li>");
    if (m.size() >= kPiece && !m.flush(put)) return;
  }
  m.raw("</ul>\n<footer>\n<p>").text(word(w, "generated")).raw("</p>\n</footer>\n</main>\n</body>\n</html>\n");
  m.flush(put);
}

}  // namespace quarvel::html
