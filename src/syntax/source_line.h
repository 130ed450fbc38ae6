#ifndef QUARVEL_SYNTAX_SOURCE_LINE_H_
#define QUARVEL_SYNTAX_SOURCE_LINE_H_

// Within the syntax folder only: the tokenizer, inline, so that Parse runs it
// in its own loop over a whole source and Tokenize over one line cut out
// of one.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/quote.h"
#include "base/utf8.h"
#include "syntax/lines.h"
#include "syntax/syntax.h"

namespace quarvel::syntax::scan {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// What a byte may be in a word: its end (blank, quote, comment), an ASCII
// identifier's first byte, a later one; a line's end inside a whole source
// (a line feed, or a carriage return right before one). Bytes from 0x80 have
// no class.
enum : std::uint8_t { kEnd = 1, kIdentFirst = 2, kIdentNext = 4, kLineEnd = 8 };
inline constexpr std::array<std::uint8_t, 256> kByteClass = [] {
  std::array<std::uint8_t, 256> t{};
  for (int b = 0; b < 128; ++b) {
    const bool alnum = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_';
    if (alnum) t[b] = kIdentFirst | kIdentNext;
    if (b == '-' || b == '.' || b == '/' || b == ':') t[b] = kIdentNext;
  }
  for (unsigned char b : {' ', '\t', '"', '#'}) t[b] = kEnd;
  t['\n'] = t['\r'] = kLineEnd;
  return t;
}();

inline unsigned char At(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

// Sixteen bytes from p as bit masks, bit k for byte k.
struct Block {
#if defined(__SSE2__)
  __m128i v;
  explicit Block(const char* p) : v(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))) {}
  unsigned Eq(char c) const { return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c)))); }
  unsigned Eq(char c, char d) const {
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(c)), _mm_cmpeq_epi8(v, _mm_set1_epi8(d)))));
  }
  unsigned Eq(char c, char d, char e) const {
    const __m128i cd = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(c)), _mm_cmpeq_epi8(v, _mm_set1_epi8(d)));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(cd, _mm_cmpeq_epi8(v, _mm_set1_epi8(e)))));
  }
  unsigned High() const { return static_cast<unsigned>(_mm_movemask_epi8(v)); }  // bytes from 0x80
  // Bytes 0x80-0xBF, which continue a character; bytes 0xC2-0xDF, which
  // start one of two bytes. Signed, these are -128 to -65 and -62 to -33.
  unsigned Cont() const { return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(v, _mm_set1_epi8(-64)))); }
  unsigned Lead2() const {
    return static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(-63)), _mm_cmplt_epi8(v, _mm_set1_epi8(-32)))));
  }
  // Bytes of kIdentNext: '-' to ':' (0x2D-0x3A), ASCII letters, '_'. Bytes
  // from 0x80 compare as negative and so fall in no range.
  unsigned IdentNext() const {
    auto in = [](__m128i x, char lo, char hi) {
      return _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(static_cast<char>(lo - 1))),
                           _mm_cmplt_epi8(x, _mm_set1_epi8(static_cast<char>(hi + 1))));
    };
    const __m128i lower = _mm_or_si128(v, _mm_set1_epi8(0x20));
    const __m128i m =
        _mm_or_si128(_mm_or_si128(in(v, '-', ':'), in(lower, 'a', 'z')), _mm_cmpeq_epi8(v, _mm_set1_epi8('_')));
    return static_cast<unsigned>(_mm_movemask_epi8(m));
  }
#else
  unsigned char b[16];
  explicit Block(const char* p) { std::memcpy(b, p, 16); }
  unsigned Eq(char c) const {
    unsigned m = 0;
    for (int k = 0; k < 16; ++k) m |= unsigned{b[k] == static_cast<unsigned char>(c)} << k;
    return m;
  }
  unsigned Eq(char c, char d) const { return Eq(c) | Eq(d); }
  unsigned Eq(char c, char d, char e) const { return Eq(c) | Eq(d) | Eq(e); }
  unsigned High() const {
    unsigned m = 0;
    for (int k = 0; k < 16; ++k) m |= unsigned{b[k] >= 0x80} << k;
    return m;
  }
  unsigned Cont() const {
    unsigned m = 0;
    for (int k = 0; k < 16; ++k) m |= unsigned{b[k] >= 0x80 && b[k] <= 0xBF} << k;
    return m;
  }
  unsigned Lead2() const {
    unsigned m = 0;
    for (int k = 0; k < 16; ++k) m |= unsigned{b[k] >= 0xC2 && b[k] <= 0xDF} << k;
    return m;
  }
  unsigned IdentNext() const {
    unsigned m = 0;
    for (int k = 0; k < 16; ++k) m |= unsigned{(kByteClass[b[k]] & kIdentNext) != 0} << k;
    return m;
  }
#endif
};

// base::CountChars(s.substr(i, end - i)), sixteen bytes a step where they
// are ASCII or two-byte characters only (as in most texts with accents), the
// last step reaching back over bytes already counted when s has them; any
// other step a character at a time as CountChars goes. Each step starts at
// a character's first byte, and a fast step ends at one too: no character
// of two bytes starts at its last byte.
[[gnu::noinline]] inline std::size_t CountChars(std::string_view s, std::size_t i, std::size_t end) {
  s = s.substr(0, end);  // no character read past end
  std::size_t n = 0;
  auto slow = [&](std::size_t to) {  // the characters that start before to, one at a time
    for (; i < to; ++n) {
      const unsigned char c = At(s, i);
      if (c < 0x80) {
        ++i;
      } else if (c >= 0xC2 && c <= 0xDF && i + 1 < end && (At(s, i + 1) & 0xC0) == 0x80) {
        i += 2;
      } else {
        i += base::DecodeRune(s, i).size;
      }
    }
  };
  // Counts the bytes of the block at p that mask selects, if they are ASCII
  // or whole two-byte characters.
  auto fast = [&](std::size_t p, unsigned mask) {
    const Block b(s.data() + p);
    const unsigned high = b.High() & mask;
    if (high == 0) return true;
    const unsigned lead = b.Lead2() & mask, cont = b.Cont() & mask;
    if ((high & ~(lead | cont)) != 0 || (lead & 0x8000) != 0 || cont != lead << 1) return false;
    n -= static_cast<std::size_t>(std::popcount(cont));
    return true;
  };
  while (i + 16 <= end) {
    if (!fast(i, 0xFFFF)) {
      slow(i + 16);
      continue;
    }
    i += 16, n += 16;
  }
  if (i < end && end >= 16 && fast(end - 16, 0xFFFFu << (16 - (end - i)) & 0xFFFF)) return n + (end - i);
  slow(end);
  return n;
}

// IsDate and IsNumber, inline for the tokenizer.
inline bool Date(std::string_view w) {
  if (w.size() != 10 || w[4] != '-' || w[7] != '-') return false;
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (!IsDigit(w[i])) return false;
  return true;
}
inline bool Number(std::string_view w) {
  std::size_t i = 0;
  if (i < w.size() && w[i] == '-') ++i;
  std::size_t start = i;
  while (i < w.size() && IsDigit(w[i])) ++i;
  if (i == start) return false;
  if (i == w.size()) return true;
  if (w[i] != '.') return false;
  start = ++i;
  while (i < w.size() && IsDigit(w[i])) ++i;
  return i > start && i == w.size();
}

// The end of the run of kIdentNext bytes that starts at s[i].
[[gnu::always_inline]] inline std::size_t IdentRun(std::string_view s, std::size_t i) {
  for (; i + 16 <= s.size(); i += 16)
    if (unsigned other = ~Block(s.data() + i).IdentNext() & 0xFFFF)
      return i + static_cast<unsigned>(std::countr_zero(other));
  while (i < s.size() && (kByteClass[At(s, i)] & kIdentNext)) ++i;
  return i;
}

// The end of the indentation (a run of spaces) that starts at s[i].
[[gnu::always_inline]] inline std::size_t SkipSpaces(std::string_view s, std::size_t i) {
  for (; i + 16 <= s.size(); i += 16)
    if (unsigned other = ~Block(s.data() + i).Eq(' ') & 0xFFFF)
      return i + static_cast<unsigned>(std::countr_zero(other));
  while (i < s.size() && s[i] == ' ') ++i;
  return i;
}

// Whether a line of a whole source (kSource) ends at s[i]: at a line feed or
// at a carriage return right before one. A single line ends only at s's end.
template <bool kSource>
[[gnu::always_inline]] inline bool LineEndAt(std::string_view s, std::size_t i) {
  if constexpr (!kSource) return false;
  return s[i] == '\n' || (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n');
}

// The first '"', backslash or (in a whole source) line feed at or after
// s[i], or s's end: how far a quoted text runs unchanged. Sets high when a
// byte from 0x80 stands before it.
template <bool kSource>
[[gnu::always_inline]] inline std::size_t QuotedStop(std::string_view s, std::size_t i, bool& high) {
  const std::size_t n = s.size();
  unsigned h = 0;
  for (; i + 16 <= n; i += 16) {
    const Block b(s.data() + i);
    if (const unsigned stop = kSource ? b.Eq('"', '\\', '\n') : b.Eq('"', '\\')) {
      const unsigned k = static_cast<unsigned>(std::countr_zero(stop));
      if ((h | (b.High() & ((1u << k) - 1))) != 0) high = true;
      return i + k;
    }
    h |= b.High();
  }
  for (; i < n; ++i) {
    if (s[i] == '"' || s[i] == '\\' || (kSource && s[i] == '\n')) break;
    h |= At(s, i) & 0x80;
  }
  if (h) high = true;
  return i;
}

// Where a line's tokens go: Next() gives the storage for one more, every field
// of which the tokenizer then sets.
struct VectorOut {
  std::vector<Value>& v;
  Value& Next() { return v.emplace_back(); }
};

// Splits the line that starts at s[i] into out, as Tokenize does; for a
// whole source (kSource) the line ends at its line feed (or the carriage
// return right before it), else at s's end. Leaves stop at the line's end,
// or where the error was found. When comment is given it receives the line's
// comment, from its "#" to the line's end.
//
// kTolerant reads on past what would be an error, for a reader that shows
// any text (TokenStream): a word no pattern takes goes to out.Bad(kWord, ...),
// a quoted text with an unknown escape or without its closing quote to
// out.Bad(kBadString, ...), running to its closing quote (a backslash and the
// byte after it skipped) or the line's end; no error is returned.
//
// A column is counted only where a token or an error needs one: while no
// byte from 0x80 lies between the last counted place and a token, its column
// follows from the bytes between; otherwise the characters between are
// counted then. A quoted text's characters are thus never counted when
// nothing follows it on its line, as is usual. Counting from a token's
// start gives what counting every character from the line's start gives:
// the byte before a token is ASCII (or the line's start), so no character
// straddles it.
enum class Bad { kWord, kString };
template <bool kSource, bool kTolerant = false, typename Out>
[[gnu::always_inline]] inline std::optional<Error> TokenizeLine(std::string_view s, std::size_t& stop,
                                                                std::string_view name, int line, int col, Out& out,
                                                                base::Arena& arena, std::string_view* comment) {
  std::size_t i = stop;  // kept in a local, which stays in a register; handed back on every way out
  const std::size_t n = s.size();
  std::size_t from = i;  // col is the column of s[from]
  bool clean = true;     // no byte from 0x80 between from and the place reached
  auto colAt = [&](std::size_t j) __attribute__((always_inline)) {
    if (!clean) [[unlikely]] {
      col += static_cast<int>(CountChars(s, from, j));
      from = j;
      clean = true;
    }
    return col + static_cast<int>(j - from);
  };
  // Whether the word at s[j] ends there.
  auto wordEnd = [&](std::size_t j) __attribute__((always_inline)) {
    const std::uint8_t k = kByteClass[At(s, j)];
    return (k & kEnd) || ((k & kLineEnd) && LineEndAt<kSource>(s, j));
  };
  auto emit = [&](Kind k, std::string_view text, std::size_t start, int c, bool escaped) __attribute__((always_inline)) {
    Value& v = out.Next();  // its fields one by one: no copy of a whole value is made first
    v.Kind = k;
    v.Text = text;
    v.Pos = Pos{name, line, c};
    v.Src = s.data() + start;
    v.Len = static_cast<std::uint32_t>(i - start);
    v.Escaped = escaped;
  };
  // The rest of a word after its run of identifier bytes (if any), a byte at
  // a time: no character of several bytes holds an end.
  auto restOfWord = [&]() __attribute__((always_inline)) {
    unsigned char high = 0;
    do high |= At(s, i++);
    while (i < n && !wordEnd(i));
    if (high & 0x80) clean = false;
  };
  // Sets k to the kind of the word w (plain: all ASCII identifier bytes);
  // false when it has none.
  auto kindOf = [](std::string_view w, bool plain, Kind& k) __attribute__((always_inline)) {
    if (Date(w)) {
      k = Kind::kDate;
    } else if (Number(w)) {
      k = Kind::kNumber;
    } else if (plain || IsIdent(w)) {
      k = Kind::kIdent;
    } else {
      return false;
    }
    return true;
  };
  while (i < n) {
    const char ch = s[i];
    const std::uint8_t cls = kByteClass[At(s, i)];
    const std::size_t start = i;
    if (cls & kIdentFirst) [[likely]] {
      // Most words are ASCII identifiers: a run of identifier bytes up to the
      // word's end (plain) tells them apart, and only the others go through
      // the patterns.
      const int c = colAt(start);
      i = IdentRun(s, i + 1);
      bool plain = true;
      if (i < n && !wordEnd(i)) {
        plain = false;
        restOfWord();
      }
      const std::string_view w(s.data() + start, i - start);
      Kind k = Kind::kIdent;  // no date or number starts with a letter or "_"
      if ((!plain || IsDigit(ch)) && !kindOf(w, plain, k)) {
        if constexpr (kTolerant) {
          out.Bad(Bad::kWord, start, i);
          continue;
        } else {
          stop = i;
          return Error{Pos{name, line, c}, "unexpected " + base::Quote(w), colAt(i)};
        }
      }
      emit(k, w, start, c, false);
      if (i < n) {  // the usual one blank before the next token, or the line's end
        if (s[i] == ' ') {
          ++i;
        } else if (kSource && s[i] == '\n') {
          break;
        }
      }
      continue;
    }
    if (ch == ' ' || ch == '\t') {
      ++i;
      continue;
    }
    if ((cls & kLineEnd) && LineEndAt<kSource>(s, i)) break;
    if (ch == '#') {
      if constexpr (kSource) {
        // The comment runs to the first line feed, less a carriage return right before it.
        const void* nl = std::memchr(s.data() + i, '\n', n - i);
        i = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - s.data()) : n;
        if (i < n && s[i - 1] == '\r') --i;
        if (comment) *comment = s.substr(start, i - start);
      } else if (comment) {
        *comment = s.substr(i);
      }
      break;
    }
    const int c = colAt(start);
    if (ch == '"') {
      const std::size_t open = ++i;
      bool high = false;  // then its characters are counted if a column after it is needed
      i = QuotedStop<kSource>(s, i, high);
      if (high) clean = false;
      if (i < n && s[i] == '"') [[likely]] {  // no escapes: a view of the bytes
        ++i;
        emit(Kind::kString, std::string_view(s.data() + open, i - 1 - open), start, c, false);
        if (i < n) {
          if (s[i] == ' ') {
            ++i;
          } else if (kSource && s[i] == '\n') {
            break;
          }
        }
        continue;
      }
      std::string text;  // the text with its escapes resolved
      bool escaped = false, closed = false, bad = false;
      while (i < n && !(kSource && s[i] == '\n')) {
        if (s[i] == '"') {
          ++i;
          closed = true;
          break;
        }
        if (!escaped) {
          escaped = true;
          text.assign(s.substr(open, i - open));
        }
        // A backslash: the last character of the line stands for itself.
        if (i + 1 == n || LineEndAt<kSource>(s, i + 1)) {
          text += '\\';
          ++i;
          break;
        }
        const char e = s[i + 1];
        if (e != '"' && e != '\\' && e != 'n') {
          if constexpr (kTolerant) {
            // On to the closing quote, each backslash taking the byte after it.
            const std::size_t end = kSource ? EndOfLine(s, i, Breaks::kLf).End : n;
            while (i < end && s[i] != '"') i += s[i] == '\\' ? 2 : 1;
            i = i < end ? i + 1 : end;
            bad = true;
            break;
          }
          base::Rune r = base::DecodeRune(s, i + 1);
          std::string shown =
              r.cp == base::Rune::kInvalid ? std::string("\xEF\xBF\xBD") : std::string(s.substr(i + 1, r.size));
          stop = i;
          const int at = colAt(i);
          return Error{Pos{name, line, at}, "unknown escape \\" + shown + " in string", at + 2};
        }
        text += e == 'n' ? '\n' : e;
        i += 2;
        // The run up to the next quote or backslash is taken as it is.
        const std::size_t run = i;
        i = QuotedStop<kSource>(s, i, high);
        if (high) clean = false;
        text.append(s.substr(run, i - run));
      }
      if constexpr (kTolerant) {
        if (bad || !closed) {
          if (!bad) i = kSource ? EndOfLine(s, i, Breaks::kLf).End : n;  // no closing quote: to the line's end
          out.Bad(Bad::kString, start, i);
          continue;
        }
      }
      if (!closed) {
        stop = i;
        return Error{Pos{name, line, c}, "unterminated string: add the closing \"",
                     colAt(kSource ? EndOfLine(s, start, Breaks::kLf).End : n)};
      }
      emit(Kind::kString, escaped ? arena.Copy(text) : std::string_view(s.data() + open, i - 1 - open), start, c,
           escaped);
      continue;
    }
    // Any other byte starts a word that is no plain identifier.
    restOfWord();
    const std::string_view w(s.data() + start, i - start);
    Kind k;
    if (!kindOf(w, false, k)) {
      if constexpr (kTolerant) {
        out.Bad(Bad::kWord, start, i);
        continue;
      }
      stop = i;
      return Error{Pos{name, line, c}, "unexpected " + base::Quote(w), colAt(i)};
    }
    emit(k, w, start, c, false);
  }
  stop = i;
  return std::nullopt;
}

}  // namespace quarvel::syntax::scan

#endif
