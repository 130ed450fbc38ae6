#include "syntax/tokens.h"

#include "base/arena.h"
#include "syntax/source_line.h"

namespace quarvel::syntax {

namespace {

// Where the tokenizer's tokens of one line go: each Value it fills becomes a
// Token once the next one is asked for or the line is done.
struct streamOut {
  std::vector<Token>& tokens;
  const char* base;
  Value v;
  bool pending = false;

  Value& Next() {
    flush();
    pending = true;
    return v;
  }
  void Bad(scan::Bad b, std::size_t start, std::size_t end) {
    flush();
    tokens.push_back({b == scan::Bad::kWord ? TokenKind::kWord : TokenKind::kBadString,
                      static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end - start)});
  }
  void flush() {
    if (!pending) return;
    pending = false;
    tokens.push_back({static_cast<TokenKind>(v.Kind), static_cast<std::uint32_t>(v.Src - base), v.Len});
  }
};

static_assert(static_cast<int>(TokenKind::kIdent) == static_cast<int>(Kind::kIdent) &&
              static_cast<int>(TokenKind::kString) == static_cast<int>(Kind::kString) &&
              static_cast<int>(TokenKind::kNumber) == static_cast<int>(Kind::kNumber) &&
              static_cast<int>(TokenKind::kDate) == static_cast<int>(Kind::kDate));

}  // namespace

TokenStream::TokenStream(std::string_view text, Breaks breaks, bool skip_bom) : lines_(text, breaks, skip_bom) {
  const std::size_t count = lines_.Count();
  first_.reserve(count + 1);
  comments_.reserve(count);
  tokens_.reserve(text.size() / 8);
  base::Arena arena(256);  // escaped texts, which the stream does not keep
  streamOut out{tokens_, text.data(), {}, false};
  for (std::size_t l = 0; l < count; ++l) {
    first_.push_back(static_cast<std::uint32_t>(tokens_.size()));
    // Each line is read on its own, to its end as the table has it: the
    // tokens keep their offsets in the whole text all the same.
    const std::string_view line = text.substr(0, lines_.End(l));
    std::size_t i = scan::SkipSpaces(line, lines_.Start(l));
    std::string_view comment;
    scan::TokenizeLine<false, true>(line, i, "", static_cast<int>(l) + 1, 1, out, arena, &comment);
    out.flush();
    comments_.push_back(comment.empty() ? Comment{0, 0}
                                        : Comment{static_cast<std::uint32_t>(comment.data() - text.data()),
                                                  static_cast<std::uint32_t>(comment.size())});
    if ((l & 255) == 255) arena.Reset();  // what escaped texts took is not needed past their line
  }
  first_.push_back(static_cast<std::uint32_t>(tokens_.size()));
}

std::span<const Token> TokenStream::Tokens(std::size_t i) const {
  if (i >= lines_.Count()) return {};
  return std::span<const Token>(tokens_.data() + first_[i], first_[i + 1] - first_[i]);
}

std::string_view TokenStream::CommentOf(std::size_t i) const {
  if (i >= lines_.Count() || comments_[i].Len == 0) return {};
  return lines_.Text().substr(comments_[i].Offset, comments_[i].Len);
}

}  // namespace quarvel::syntax
