#ifndef QUARVEL_SYNTAX_SYNTAX_H_
#define QUARVEL_SYNTAX_SYNTAX_H_

#include <deque>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
// its escapes resolved; Pos is where the token starts. At points to Text's
// bytes in the parsed bytes when they stand there unchanged (every word, and
// every quoted text without escapes), else it is null: a reader that keeps
// the parsed bytes may view them instead of copying Text.
struct Value {
  syntax::Kind Kind = Kind::kIdent;
  std::string Text;
  syntax::Pos Pos;
  const char* At = nullptr;
};

// One line with the lines nested under it. Nodes live in their File's arena;
// Children only point to them, so trees of any depth are freed without
// recursion and pointers stay valid while the File lives.
struct Node {
  Value Key;
  std::vector<Value> Args;
  std::vector<Node*> Children;
  syntax::Pos Pos;
  int childIndent = 0;  // leading spaces of the first child; 0 while none
};

// One parsed source. Move-only: nodes point into the arena.
struct File {
  File() = default;
  File(File&&) = default;
  File& operator=(File&&) = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  std::string_view Name;
  std::vector<Node*> Nodes;  // top-level lines in order
  std::deque<Node> arena;
};

struct Error {
  syntax::Pos Pos;
  std::string Msg;
};

struct Parsed {
  syntax::File File;
  std::vector<Error> Errors;  // in line order, at most one per line
};

// Parses one source. Never fails as a whole: a line with an error is left out
// and reported, and the next line is read. Linear in the size of the input.
Parsed Parse(std::string_view name, std::string_view bytes);

// Splits the rest of a line (after its indentation) into tokens; col is the
// column of rest's first character. Returns the first error of the line.
std::expected<std::vector<Value>, Error> tokenize(std::string_view rest, std::string_view name,
                                                  int line, int col);

// tokenize into out (cleared first), for a caller that reuses one vector for
// every line; returns the line's first error, if any.
std::optional<Error> tokenizeInto(std::string_view rest, std::string_view name, int line, int col,
                                  std::vector<Value>& out);

// The token patterns, each a whole-word match.
bool IsDate(std::string_view w);
bool IsNumber(std::string_view w);
bool IsIdent(std::string_view w);

}  // namespace quarvel::syntax

#endif
