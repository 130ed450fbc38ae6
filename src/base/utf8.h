#ifndef QUARVEL_BASE_UTF8_H_
#define QUARVEL_BASE_UTF8_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace quarvel::base {

// One decoded character. An invalid or truncated sequence yields kInvalid with
// size 1, so that every byte of any input belongs to exactly one character.
struct Rune {
  static constexpr char32_t kInvalid = 0xFFFFFFFF;
  char32_t cp;
  std::size_t size;
};

// Decodes the character that starts at s[i]; i must be < s.size().
Rune DecodeRune(std::string_view s, std::size_t i);

// Number of characters in s, an invalid byte counting as one.
std::size_t CountChars(std::string_view s);

// Appends the UTF-8 encoding of cp.
void AppendRune(std::string& out, char32_t cp);

// Unicode classes used by the token patterns and by quoting.
bool IsLetter(char32_t cp);
bool IsNumber(char32_t cp);  // \p{N}: Nd, Nl, No
bool IsPrint(char32_t cp);   // letters, marks, numbers, punctuation, symbols, U+0020

// The simple lower-case mapping of one code point.
char32_t LowerRune(char32_t cp);

// s with its first character upper-cased (Unicode simple mapping).
std::string UpperFirst(std::string_view s);

// text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string ToValidUtf8(std::string_view text);
bool IsValidUtf8(std::string_view text);

// text without Unicode white space at either end (tab, LF, VT, FF, CR,
// space, U+0085, U+00A0 and the White_Space characters above them).
std::string_view TrimSpace(std::string_view text);

}  // namespace quarvel::base

#endif
