#include "html/html.h"

#include "html/render.h"
#include "syntax/lines.h"

namespace quarvel::html {

namespace {

std::string& generatorText() {
  static std::string text = "quarvel";
  return text;
}

// The number of lines of a source and the text to highlight: its lines as
// the parser reads them (a CR before each LF dropped; the mark, if any,
// kept), joined by LF, without the empty lines at the end.
std::pair<int, std::string> SourceLines(std::string_view source) {
  const syntax::LineTable lines(source, syntax::Breaks::kLf, false);
  std::size_t n = lines.Count();
  while (n > 1 && lines.Line(n - 1).empty()) --n;
  std::string text;
  text.reserve(source.size());
  for (std::size_t l = 0; l < n; ++l) {
    if (l > 0) text += '\n';
    text += lines.Line(l);
  }
  return {static_cast<int>(n), std::move(text)};
}

std::string WithCount(std::string_view format, int n) {
  std::string s(format);
  if (auto at = s.find("%d"); at != std::string::npos) s.replace(at, 2, std::to_string(n));
  return s;
}

std::expected<void, std::string> Emit(std::ostream& w, const std::string& html) {
  w.write(html.data(), static_cast<std::streamsize>(html.size()));
  w.flush();
  if (!w) return std::unexpected(std::string("write error"));
  return {};
}

}  // namespace

void SetGenerator(std::string_view text) { generatorText() = text; }
const std::string& Generator() { return generatorText(); }

struct Pages::state {
  const doc::Set& set;
  PendingIndex pending;
};

Pages::Pages(const doc::Set& set) : s_(new state{set, IndexPending(set)}) {}
Pages::~Pages() = default;
Pages::Pages(Pages&&) noexcept = default;
Pages& Pages::operator=(Pages&&) noexcept = default;

std::string Pages::Page(const doc::Document& d, std::string_view source) const {
  renderer r(s_->set, d, &s_->pending);
  page p = r.build();
  if (!source.empty()) {
    auto [lines, text] = SourceLines(source);
    p.SourceTitle = WithCount(word(r.w(), "source"), lines);
    p.Source = Highlight(text);
  }
  return WritePage(p);
}

std::string Pages::IndexPage() const {
  std::string out;
  out.reserve(8192 + s_->set.Docs.size() * 160);  // a typical link each: grown once or not at all
  IndexPage([&out](std::string_view piece) {
    out += piece;
    return true;
  });
  return out;
}

void Pages::IndexPage(const std::function<bool(std::string_view)>& put) const {
  const doc::Set& set = s_->set;
  std::string lang = set.Docs.empty() ? std::string("en") : std::string(set.Docs.front().Lang());
  const Words& w = words(lang);
  WriteIndex(
      lang, w, set.Docs.size(),
      [&](std::size_t i, link& l) {
        const doc::Document& d = set.Docs[i];
        l.Href = FileName(d.ID);
        l.Title = d.Title();
        l.Kicker = d.Kind ? d.KindLabel(lang) : std::string();
        if (std::string_view scope = d.Text("scope"); !scope.empty()) {
          l.Kicker += " · ";
          l.Kicker += place(set.Profiles, scope);
        }
      },
      Generator(), put);
}

std::expected<void, std::string> DocumentWithSource(std::ostream& w, const doc::Set& set,
                                                    const doc::Document& d, std::string_view source) {
  return Emit(w, Pages(set).Page(d, source));
}

std::expected<void, std::string> Document(std::ostream& w, const doc::Set& set, const doc::Document& d) {
  return DocumentWithSource(w, set, d, {});
}

std::expected<void, std::string> Index(std::ostream& w, const doc::Set& set) {
  bool ok = true;
  Pages(set).IndexPage([&](std::string_view piece) {
    w.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    ok = static_cast<bool>(w);
    return ok;
  });
  w.flush();
  if (!ok || !w) return std::unexpected(std::string("write error"));
  return {};
}

}  // namespace quarvel::html
