#ifndef QUARVEL_LANG_PLACE_H_
#define QUARVEL_LANG_PLACE_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/arena.h"
#include "compile/compile.h"
#include "doc/doc.h"
#include "schema/schema.h"
#include "syntax/syntax.h"

namespace quarvel::lang {

// What stands at one byte of a source, read from its current text: the lines
// that enclose it and the elements they stand for, the tokens of its line and
// the one under the cursor. Works on texts that need not compile.
struct Place {
  std::string Name;  // the source's name (Parsed views it)
  syntax::Parsed Parsed;
  int Line = 0;    // one-based, as the parser counts lines
  int Col = 0;     // the cursor's column in characters, one-based
  int Indent = 0;  // the line's leading spaces (the cursor's on a blank line)
  std::size_t LineStart = 0;  // the byte offset of the line in the text
  // The enclosing lines, outermost first; the last is the cursor's own line
  // when OnLine.
  std::vector<const syntax::Node*> Chain;
  bool OnLine = false;
  // The element each line of Chain stands for, as far as they are known
  // (shorter than Chain where a line is no element).
  std::vector<const schema::Element*> Elements;
  base::Arena Arena{1024};            // holds the escaped texts of Tokens
  std::vector<syntax::Value> Tokens;  // of the cursor's line, up to its first error
  int Token = -1;                     // the token under the cursor (or ending at it), or -1
  int Before = 0;                     // the tokens that end before the cursor's token or the cursor
  std::size_t TokenStart = 0;         // its first byte in the line
  std::size_t TokenEnd = 0;           // its end (bytes)
  std::size_t Cursor = 0;             // the cursor's byte in the line
  std::string_view LineText;          // views the caller's text

  // The element of the cursor's line when OnLine, else null.
  const schema::Element* Element() const {
    return OnLine && Elements.size() == Chain.size() && !Elements.empty() ? Elements.back() : nullptr;
  }
  // The element new lines at the cursor would go under: that of the
  // innermost line of Chain that is not the cursor's own; null when none.
  const schema::Element* Parent() const;
};

// Reads the place of byte offset `at` of text (the source named name)
// against the compile's registry. Never fails: an offset past the text is
// clamped.
Place Locate(const compile::Result& r, std::string name, std::string_view text, std::size_t at);

// The document of the compile that the top-level line at line (one-based) of
// the source name starts, or null.
const doc::Document* DocAt(const compile::Result& r, std::string_view name, int line);

// The entry of d on line (one-based), or null.
const doc::Entry* EntryAt(const doc::Document& d, int line);

// A reference that the tokens of a line hold, with the tokens it spans.
struct LineRef {
  const doc::Ref* Ref = nullptr;
  int First = 0;  // index of its first token in the line
  int Count = 0;  // its tokens: kind word and id, then a name and a label a part
};
// The references of an entry whose first token stands on its line.
std::vector<LineRef> RefsOf(const doc::Entry& e, const std::vector<syntax::Value>& tokens);

// The reference whose words include the token under the cursor, resolved.
struct Cited {
  const doc::Document* From = nullptr;
  const doc::Ref* Ref = nullptr;
  int First = 0;  // the index of its first token in the line
  doc::Resolution Res;
};
std::optional<Cited> RefUnder(const compile::Result& r, const Place& p);

// The item that a value naming one by id (an arg or option declared with
// refers) stands for at the place's token, or null.
const doc::Entry* ItemNamed(const compile::Result& r, const Place& p);

// The language of the document the place is in: its lang, else "en".
std::string Lang(const compile::Result& r, const Place& p);

}  // namespace quarvel::lang

#endif
