#ifndef QUARVEL_HTML_RENDER_H_
#define QUARVEL_HTML_RENDER_H_

// The page renderer's working parts, internal to the html subsystem: the
// records a page is made of, the words table, the renderer that fills a page
// from one document, and the markup that writes a filled page. html.h is the
// public face.

#include <map>
#include <optional>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "doc/doc.h"

namespace quarvel::html {

// Fixed words by key, for one language.
using Words = std::map<std::string, std::string, std::less<>>;

// The words of lang: its entry of the table, else the English one.
const Words& words(std::string_view lang);

// One word of a table; "" for a key the table lacks.
std::string_view word(const Words& w, std::string_view key);

struct meta {
  std::string K;
  std::string V;
  std::string URL;  // empty: no link
};

struct basis {
  std::string Label;    // the target's title with its parts, or the bare id
  std::string Summary;  // text of the deepest cited part that has one
  std::string URL;      // the target's source link
  std::string Why;      // caption of the fold
};

struct item {
  std::string Text;
  std::string Extra;
  std::string Note;
  std::optional<html::basis> Basis;
  std::vector<item> Children;

  item() = default;
  item(item&&) = default;
  item& operator=(item&&) = default;
  // Parts nest as deep as the input makes them: children are freed with an
  // explicit stack rather than by recursion.
  ~item();
};

struct section {
  std::string Title;
  bool Ordered = false;
  std::vector<item> Items;
};

struct page {
  std::string Lang;
  std::string Title;
  std::string Kicker;
  std::string Generator;
  std::string Footer;
  std::string Generated;
  const Words* W = nullptr;
  std::vector<meta> Meta;
  std::vector<std::string> Pending;
  std::optional<html::basis> Basis;
  std::string BasisLabel;
  std::vector<section> Sections;
  std::string SourceTitle;
  std::string Source;  // trusted: already escaped HTML
};

// The pending items of a set grouped by document id, in set order.
using PendingIndex = std::unordered_map<std::string_view, std::vector<const doc::Pending*>>;
PendingIndex IndexPending(const doc::Set& set);

// place of a jurisdiction code: "Name (CODE)" when the profile registry
// (which may be null) names the code, else the code.
std::string place(const profile::Registry* profiles, std::string_view code);

// The state of one page while it is built.
class renderer {
 public:
  // pending holds the set's pending items by document; null to scan the set.
  renderer(const doc::Set& set, const doc::Document& d, const PendingIndex* pending = nullptr);

  const std::string& lang() const { return lang_; }
  const Words& w() const { return *words_; }

  page build();
  std::string format(const doc::Val* v, const schema::Arg* decl);
  std::optional<html::basis> basis(const doc::Val* v);
  std::string place(std::string_view code) const;
  item lineItem(const doc::Entry& e);
  item blockItem(const doc::Entry& e);
  item partItem(const doc::Entry& e);
  std::string itemText(std::string_view target, std::string_view id);

 private:
  // The top-level entries whose element has the name, in document order.
  const std::vector<const doc::Entry*>& top(std::string_view name);
  std::string shortLabel(const schema::Element* el) const;

  const doc::Set& set_;
  const doc::Document& doc_;
  const PendingIndex* pending_;
  std::string lang_;
  const Words* words_;
  std::unordered_map<std::string_view, std::vector<const doc::Entry*>> top_;
  bool topBuilt_ = false;
  // itemText lookups by refers target: id text to item text, first wins.
  std::unordered_map<std::string_view, std::unordered_map<std::string_view, std::string_view>> itemTexts_;
};

// The inline style sheet shared by pages and the index, "<style>" included.
std::string_view StyleSheet();

// The page markup of a filled page.
std::string WritePage(const page& p);

// One index row.
struct link {
  std::string Href;
  std::string Title;
  std::string Kicker;
};

// The index markup for a language, its words, links and the generator text.
std::string WriteIndex(std::string_view lang, const Words& w, const std::vector<link>& links,
                       std::string_view generator);
// The same for count links made one at a time by fill(i, link), in order
// (the link is reused: fill sets every field), so that a large index never
// holds all its links at once.
std::string WriteIndex(std::string_view lang, const Words& w, std::size_t count,
                       const std::function<void(std::size_t, link&)>& fill, std::string_view generator);
// The same handed to put in pieces of about a megabyte as it is made, so
// that the index of a large set is never held whole; put returns false to
// stop early (writing it failed).
void WriteIndex(std::string_view lang, const Words& w, std::size_t count,
                const std::function<void(std::size_t, link&)>& fill, std::string_view generator,
                const std::function<bool(std::string_view)>& put);

}  // namespace quarvel::html

#endif
