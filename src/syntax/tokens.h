#ifndef QUARVEL_SYNTAX_TOKENS_H_
#define QUARVEL_SYNTAX_TOKENS_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "syntax/lines.h"

namespace quarvel::syntax {

// What a token of a TokenStream is. The first four are the parser's kinds
// (Kind); the others are what the parser reports as an error and a reader
// that shows any text still needs to place.
enum class TokenKind : std::uint8_t {
  kIdent,
  kString,
  kNumber,
  kDate,
  kWord,       // a word that no pattern takes
  kBadString,  // a quoted text with an unknown escape, or without its closing quote
};

// One token: where it stands in the source, as written (quotes and escapes
// included). Small on purpose: its text is the source's bytes.
struct Token {
  TokenKind Kind;
  std::uint32_t Offset;  // of its first byte
  std::uint32_t Len;     // of its bytes
};
static_assert(sizeof(Token) == 12);

// One comment: from its "#" to its line's end (the line end excluded).
struct Comment {
  std::uint32_t Offset;
  std::uint32_t Len;
};

// The tokens of one source, read once, line by line, by the parser's own
// tokenizer (scan::TokenizeLine): the line table, each line's tokens, and
// each line's comment kept beside its tokens rather than among them. Never
// fails: where the parser would stop a line at an error, the stream reads on
// (TokenKind::kWord, kBadString), so that every byte of a line is a token, a
// comment, a blank or indentation. Lines are those of a LineTable, by
// default with Breaks::kLf as the parser reads them; with Breaks::kLfOnly a
// carriage return before a line feed is a byte of its line (part of a word,
// a comment or an unclosed quoted text), as a lone one always is. Views the
// text (at most 4 GiB), which must outlive it.
class TokenStream {
 public:
  // With skip_bom a leading byte order mark is skipped, as the parser skips
  // it; else it is read as the first bytes of the first line. breaks is
  // kLf or kLfOnly.
  explicit TokenStream(std::string_view text, Breaks breaks = Breaks::kLf, bool skip_bom = true);

  const LineTable& Lines() const { return lines_; }
  // The tokens of line i (zero-based) in order; none past the last line.
  std::span<const Token> Tokens(std::size_t i) const;
  // The comment of line i; "" when it has none.
  std::string_view CommentOf(std::size_t i) const;
  // The bytes of a token of this stream.
  std::string_view Text(const Token& t) const { return lines_.Text().substr(t.Offset, t.Len); }

 private:
  LineTable lines_;
  std::vector<Token> tokens_;
  std::vector<std::uint32_t> first_;  // index of each line's first token, and one past the last line's
  std::vector<Comment> comments_;     // one per line, Len 0 when it has none
};

}  // namespace quarvel::syntax

#endif
