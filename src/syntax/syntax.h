#ifndef QUARVEL_SYNTAX_SYNTAX_H_
#define QUARVEL_SYNTAX_SYNTAX_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/arena.h"

namespace quarvel::syntax {

// A place in a source. File views the source's name, which must outlive every
// Pos made from it (a compile keeps its sources for as long as its result).
struct Pos {
  std::string_view File;
  int Line = 0;
  int Col = 0;  // in characters; an invalid UTF-8 byte counts as one

  std::string String() const;  // "%s:%d:%d"
};

enum class Kind { kIdent = 0, kString = 1, kNumber = 2, kDate = 3 };

// "identifier", "string", "number", "date"; "value" for anything else.
std::string_view KindName(Kind k);

// One token. Text is the word as written, or a quoted text's contents with
// its escapes resolved; Pos is where the token starts. Text views the parsed
// bytes wherever it stands there unchanged (every word, and every quoted text
// without escapes); otherwise (Escaped) it views the arena of the File or of
// the caller that tokenized it. Raw() is the token as written, quotes and
// escapes included, always a view into the parsed bytes.
struct Value {
  syntax::Kind Kind = Kind::kIdent;
  std::string_view Text;
  syntax::Pos Pos;
  const char* Src = nullptr;  // the token's first byte in the parsed bytes
  std::uint32_t Len = 0;      // bytes of the token as written
  bool Escaped = false;

  std::string_view Raw() const { return {Src, Len}; }
};

// The column just past the token as written (on its line: no token spans lines).
int EndCol(const Value& v);

// One line with the lines nested under it. Nodes, their values and their
// lists of children live in their File's arena: pointers and spans stay valid
// while the File lives, and trees of any depth are freed without recursion.
struct Node {
  Value Key;
  base::Span<const Value> Args;
  base::Span<Node* const> Children;
  syntax::Pos Pos;
  int childIndent = 0;  // leading spaces of the first child; 0 while none
};

// One parsed source. Move-only; moving keeps every node where it is. Texts
// view the parsed bytes, which must outlive the File.
struct File {
  File() : arena(4096) {}
  File(File&&) = default;
  File& operator=(File&&) = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  std::string_view Name;
  base::Span<Node* const> Nodes;  // top-level lines in order
  std::size_t Size = 0;           // nodes in the whole tree
  base::Arena arena;
};

struct Error {
  syntax::Pos Pos;
  std::string Msg;
  // The column just past the offending text, on Pos's line: the word or
  // escape, a string that is not closed or a tab to the line's end.
  int EndCol = 0;
};

struct Parsed {
  syntax::File File;
  std::vector<Error> Errors;  // in line order, at most one per line
};

// Parses one source. Never fails as a whole: a line with an error is left out
// and reported, and the next line is read. Linear in the size of the input.
Parsed Parse(std::string_view name, std::string_view bytes);

// Parses sources one after another on one thread, as Parse does, keeping its
// scratch lists from source to source and reusing the arena of a File handed
// back, so that a source usually costs no allocation. Not for several threads.
class Parser {
 public:
  Parsed Parse(std::string_view name, std::string_view bytes);
  // Takes back a File that is no longer needed: its nodes and unescaped texts
  // are gone, and its arena serves the next Parse.
  void Recycle(File&& f);

 private:
  struct frame {
    int indent;
    Node* node;
  };
  // A line's place in the tree, kept in line order; null parent for a
  // top-level line.
  struct link {
    Node* parent;
    Node* child;
  };
  std::vector<frame> stack_;
  std::vector<link> links_;
  std::optional<base::Arena> spare_;
};

// The lines of a source as Parse reads them, one at a time: those of a
// LineTable with Breaks::kLf (lines.h), a leading byte order mark dropped,
// numbered from 1; a final line feed leaves an empty last line. For a reader
// that goes through the lines once and needs no table.
class Lines {
 public:
  explicit Lines(std::string_view bytes);
  // The next line, without its end; false after the last one.
  bool Next(std::string_view& line);
  int Number() const { return number_; }  // of the line Next gave last
  // Offset in the bytes given (before any mark was dropped) of that line.
  std::size_t Offset() const { return offset_; }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0, offset_ = 0;
  int number_ = 0;
  bool done_ = false;
};

// Splits the rest of a line (after its indentation) into out (cleared first);
// col is the column of rest's first character. Escaped texts are written to
// arena. When comment is given, it receives the line's comment from its "#"
// to the end (empty when there is none). Returns the line's first error, if
// any; out then holds the tokens before it.
std::optional<Error> Tokenize(std::string_view rest, std::string_view name, int line, int col,
                                  std::vector<Value>& out, base::Arena& arena,
                                  std::string_view* comment = nullptr);

// Whether the text of a line after its indentation, rest (which may run on
// to the end of the source), starts with word as its tokenizer reads a
// whole word: followed by a blank, a quote, a comment, the line's end or
// the end of rest.
bool StartsWithWord(std::string_view rest, std::string_view word);

// The token patterns, each a whole-word match.
bool IsDate(std::string_view w);
bool IsNumber(std::string_view w);
bool IsIdent(std::string_view w);

}  // namespace quarvel::syntax

#endif
