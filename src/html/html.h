#ifndef QUARVEL_HTML_HTML_H_
#define QUARVEL_HTML_HTML_H_

// The HTML export: one self-contained page per document (inline style
// sheet, nothing loaded), an index page that links the pages of a set, and
// the file names that both agree on (FileName, highlight.h). Rendering reads
// the compiled set and never checks it: whatever was built is shown, missing
// pieces degrade to empty text, the id or "to be confirmed". Every value is
// escaped for its place (escape.h); only the highlighted source is inserted
// as it is.

#include <expected>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "doc/doc.h"
#include "html/highlight.h"

namespace quarvel::html {

// The generator text every page and index carries in its generator meta tag:
// "quarvel" until the front end sets it, once, at start.
void SetGenerator(std::string_view text);
const std::string& Generator();

// The pages of one set. Making one groups the set's pending items by
// document once, so that rendering every page of a large set stays linear.
// The set must outlive it.
class Pages {
 public:
  explicit Pages(const doc::Set& set);
  ~Pages();
  Pages(Pages&&) noexcept;
  Pages& operator=(Pages&&) noexcept;

  // The page of d, a document of the set; when source is not empty the page
  // ends with it folded and highlighted, titled with its number of lines.
  std::string Page(const doc::Document& d, std::string_view source) const;
  // The index page: one link per document, in set order, in the language of
  // the first document ("en" for an empty set).
  std::string IndexPage() const;
  // The same handed to put in pieces as it is made (see WriteIndex).
  void IndexPage(const std::function<bool(std::string_view)>& put) const;

 private:
  struct state;
  std::unique_ptr<state> s_;
};

// The writer forms: render and write to w. The only error is a failure to
// write, returned as its text.
std::expected<void, std::string> DocumentWithSource(std::ostream& w, const doc::Set& set,
                                                    const doc::Document& d, std::string_view source);
std::expected<void, std::string> Document(std::ostream& w, const doc::Set& set, const doc::Document& d);
std::expected<void, std::string> Index(std::ostream& w, const doc::Set& set);

}  // namespace quarvel::html

#endif
