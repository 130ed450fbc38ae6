#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <fmt/format.h>

#include "base/quote.h"
#include "base/utf8.h"
#include "syntax/source_line.h"
#include "syntax/syntax.h"

namespace quarvel::syntax {

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// What a byte may be in a word: its end (blank, quote, comment), an ASCII
// identifier's first byte, a later one; a line's end inside a whole source
// (a line feed, or a carriage return right before one). Bytes from 0x80 have
// no class.
enum : std::uint8_t { kEnd = 1, kIdentFirst = 2, kIdentNext = 4, kLineEnd = 8 };
constexpr auto kByteClass = [] {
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

unsigned char At(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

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
  unsigned IdentNext() const {
    unsigned m = 0;
    for (int k = 0; k < 16; ++k) m |= unsigned{(kByteClass[b[k]] & kIdentNext) != 0} << k;
    return m;
  }
#endif
};

// Bytes of the character at s[i], as DecodeRune counts them; the common
// two-byte letter without the full decoding.
[[gnu::always_inline]] inline std::size_t CharSize(std::string_view s, std::size_t i) {
  const unsigned char b = At(s, i);
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF && i + 1 < s.size() && (At(s, i + 1) & 0xC0) == 0x80) return 2;
  return base::DecodeRune(s, i).size;
}

// The end of the run of kIdentNext bytes that starts at s[i].
[[gnu::always_inline]] inline std::size_t IdentRun(std::string_view s, std::size_t i) {
  for (; i + 16 <= s.size(); i += 16)
    if (unsigned other = ~Block(s.data() + i).IdentNext() & 0xFFFF)
      return i + static_cast<unsigned>(std::countr_zero(other));
  while (i < s.size() && (kByteClass[At(s, i)] & kIdentNext)) ++i;
  return i;
}

// Whether a line of a whole source (kSource) ends at s[i]: at a line feed or
// at a carriage return right before one. A single line ends only at s's end.
template <bool kSource>
bool LineEndAt(std::string_view s, std::size_t i) {
  if constexpr (!kSource) return false;
  return s[i] == '\n' || (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n');
}

// Advances i over a quoted text's bytes up to the first '"', backslash, line
// feed of a whole source, or s's end; c counts the characters passed. Sixteen
// bytes are looked at in each step, and only the bytes from 0x80 among them
// one at a time: no byte is read twice.
template <bool kSource>
void QuotedRun(std::string_view s, std::size_t& i, int& c) {
  const std::size_t n = s.size();
  while (i + 16 <= n) {
    const Block b(s.data() + i);
    const unsigned stop = kSource ? b.Eq('"', '\\', '\n') : b.Eq('"', '\\');
    const unsigned m = stop ? static_cast<unsigned>(std::countr_zero(stop)) : 16;
    unsigned high = b.High() & ((1u << m) - 1);
    std::size_t end = i + m, cont = 0;  // cont: bytes that continue a character
    while (high) {
      const unsigned k = static_cast<unsigned>(std::countr_zero(high));
      const std::size_t size = CharSize(s, i + k);
      cont += size - 1;
      end = std::max(end, i + k + size);  // a character may reach past the block, never past a stop
      high &= ~(((1u << size) - 1) << k);
    }
    c += static_cast<int>(end - i - cont);
    i = end;
    if (m < 16) return;
  }
  for (; i < n; ++c) {
    const char ch = s[i];
    if (ch == '"' || ch == '\\' || (kSource && ch == '\n')) return;
    i += CharSize(s, i);
  }
}

// Splits the line that starts at s[i] into out, as tokenizeInto does; for a
// whole source (kSource) the line ends at its line feed (or the carriage
// return right before it), else at s's end. Leaves i at the line's end, or
// where the error was found.
template <bool kSource>
[[gnu::always_inline]] inline std::optional<Error> TokenizeLine(std::string_view s, std::size_t& i, std::string_view name,
                                                                int line, int col, std::vector<Value>& out,
                                                                base::Arena& arena, std::string_view* comment);
}  // namespace

bool IsDate(std::string_view w) {
  if (w.size() != 10 || w[4] != '-' || w[7] != '-') return false;
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (!IsDigit(w[i])) return false;
  return true;
}

bool IsNumber(std::string_view w) {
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

bool IsIdent(std::string_view w) {
  if (w.empty()) return false;
  for (std::size_t i = 0; i < w.size();) {
    const auto b = static_cast<unsigned char>(w[i]);
    if (b < 0x80) {  // ASCII: letters, digits, "_" anywhere; "-", ".", "/", ":" after the first
      bool ok = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_' ||
                (i > 0 && (b == '-' || b == '.' || b == '/' || b == ':'));
      if (!ok) return false;
      ++i;
      continue;
    }
    base::Rune r = base::DecodeRune(w, i);
    bool ok = r.cp == '_' || base::IsLetter(r.cp) || base::IsNumber(r.cp) ||
              (i > 0 && (r.cp == '-' || r.cp == '.' || r.cp == '/' || r.cp == ':'));
    if (!ok) return false;
    i += r.size;
  }
  return true;
}

std::string_view KindName(Kind k) {
  switch (k) {
    case Kind::kIdent: return "identifier";
    case Kind::kString: return "string";
    case Kind::kNumber: return "number";
    case Kind::kDate: return "date";
  }
  return "value";
}

std::string Pos::String() const { return fmt::format("{}:{}:{}", File, Line, Col); }

std::optional<Error> tokenizeInto(std::string_view rest, std::string_view name, int line, int col,
                                  std::vector<Value>& out, base::Arena& arena, std::string_view* comment) {
  std::size_t i = 0;
  return TokenizeLine<false>(rest, i, name, line, col, out, arena, comment);
}

std::optional<Error> TokenizeSourceLine(std::string_view bytes, std::size_t& i, std::string_view name, int line,
                                        int col, std::vector<Value>& out, base::Arena& arena) {
  return TokenizeLine<true>(bytes, i, name, line, col, out, arena, nullptr);
}

std::size_t SkipSpaces(std::string_view bytes, std::size_t i) {
  for (; i + 16 <= bytes.size(); i += 16)
    if (unsigned other = ~Block(bytes.data() + i).Eq(' ') & 0xFFFF)
      return i + static_cast<unsigned>(std::countr_zero(other));
  while (i < bytes.size() && bytes[i] == ' ') ++i;
  return i;
}

namespace {
template <bool kSource>
[[gnu::always_inline]] inline std::optional<Error> TokenizeLine(std::string_view rest, std::size_t& stop,
                                                                std::string_view name, int line, int col,
                                                                std::vector<Value>& out, base::Arena& arena,
                                                                std::string_view* comment) {
  // The place is kept in a local, which stays in a register, and handed back
  // on every way out.
  std::size_t i = stop;
  out.clear();
  if (comment) *comment = {};
  const std::size_t n = rest.size();
  int c = col;  // column of rest[i]
  // Whether the word at rest[i] ends there.
  auto wordEnd = [&] {
    const std::uint8_t k = kByteClass[At(rest, i)];
    return (k & kEnd) || ((k & kLineEnd) && LineEndAt<kSource>(rest, i));
  };
  std::string text;  // a quoted text with escapes, while it is resolved
  while (i < n) {
    const char ch = rest[i];
    const std::uint8_t cls = kByteClass[At(rest, i)];
    if (cls & kIdentFirst) {
      // a word, below
    } else if (ch == ' ' || ch == '\t') {
      ++i, ++c;
      continue;
    } else if ((cls & kLineEnd) && LineEndAt<kSource>(rest, i)) {
      break;
    } else if (ch == '#') {
      if constexpr (kSource) {
        while (i < n && !LineEndAt<kSource>(rest, i)) ++i;
      } else if (comment) {
        *comment = rest.substr(i);
      }
      break;
    }
    Pos at{name, line, c};
    const std::size_t start = i;
    if (ch == '"') {
      ++i, ++c;
      const std::size_t open = i;
      bool escaped = false, closed = false;
      while (i < n) {
        // The run up to the next quote or backslash is taken as it is.
        const std::size_t run = i;
        QuotedRun<kSource>(rest, i, c);
        if (escaped) text.append(rest.substr(run, i - run));
        if (i == n || (kSource && rest[i] == '\n')) break;
        if (rest[i] == '"') {
          ++i, ++c;
          closed = true;
          break;
        }
        if (!escaped) {
          escaped = true;
          text.assign(rest.substr(open, i - open));
        }
        // A backslash: the last character of the line stands for itself.
        if (i + 1 == n || LineEndAt<kSource>(rest, i + 1)) {
          text += '\\';
          ++i, ++c;
          break;
        }
        char e = rest[i + 1];
        if (e == '"' || e == '\\' || e == 'n') {
          text += e == 'n' ? '\n' : e;
          i += 2, c += 2;
          continue;
        }
        base::Rune r = base::DecodeRune(rest, i + 1);
        std::string shown = r.cp == base::Rune::kInvalid ? std::string("\xEF\xBF\xBD")
                                                         : std::string(rest.substr(i + 1, r.size));
        stop = i;
        return Error{Pos{name, line, c}, "unknown escape \\" + shown + " in string"};
      }
      if (!closed) {
        stop = i;
        return Error{at, "unterminated string: add the closing \""};
      }
      Value& v = out.emplace_back();
      v.Kind = Kind::kString;
      v.Text = escaped ? arena.Copy(text) : std::string_view(rest.data() + open, i - 1 - open);
      v.Pos = at;
      v.Src = rest.data() + start;
      v.Len = static_cast<std::uint32_t>(i - start);
      v.Escaped = escaped;
      continue;
    }
    // Most words are ASCII identifiers: a run of identifier bytes up to the
    // word's end (plain) tells them apart, and only the others go through
    // the patterns.
    bool plain = (cls & kIdentFirst) != 0;
    if (plain) {
      i = IdentRun(rest, i + 1);
      c += static_cast<int>(i - start);
    }
    if (i < n && !wordEnd()) {
      plain = false;  // the rest of the word, a character at a time
      do {
        i += CharSize(rest, i);
        ++c;
      } while (i < n && !wordEnd());
    }
    const std::string_view w(rest.data() + start, i - start);
    Kind k;
    const char first = w[0];
    if (plain && !IsDigit(first)) {
      k = Kind::kIdent;  // no date or number starts with a letter or "_"
    } else if (IsDate(w)) {
      k = Kind::kDate;
    } else if (IsNumber(w)) {
      k = Kind::kNumber;
    } else if (plain || IsIdent(w)) {
      k = Kind::kIdent;
    } else {
      stop = i;
      return Error{at, "unexpected " + base::Quote(w)};
    }
    Value& v = out.emplace_back();  // its fields one by one: no copy of a whole value is made first
    v.Kind = k;
    v.Text = w;
    v.Pos = at;
    v.Src = w.data();
    v.Len = static_cast<std::uint32_t>(w.size());
  }
  stop = i;
  return std::nullopt;
}
}  // namespace

}  // namespace quarvel::syntax
