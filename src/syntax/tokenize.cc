#include <array>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>

#include "base/quote.h"
#include "base/utf8.h"
#include "syntax/syntax.h"

namespace quarvel::syntax {

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// What a byte may be in a word: its end (blank, quote, comment), an ASCII
// identifier's first byte, a later one. Bytes from 0x80 have no class.
enum : std::uint8_t { kEnd = 1, kIdentFirst = 2, kIdentNext = 4 };
constexpr auto kByteClass = [] {
  std::array<std::uint8_t, 256> t{};
  for (int b = 0; b < 128; ++b) {
    const bool alnum = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_';
    if (alnum) t[b] = kIdentFirst | kIdentNext;
    if (b == '-' || b == '.' || b == '/' || b == ':') t[b] = kIdentNext;
  }
  for (unsigned char b : {' ', '\t', '"', '#'}) t[b] = kEnd;
  return t;
}();

// The end of the run of a quoted text's bytes from i: the first '"' or
// backslash, or the end. ascii tells whether every byte of the run is ASCII.
// Eight bytes are looked at in each step while none of them is special.
std::size_t QuotedRun(std::string_view s, std::size_t i, bool& ascii) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
  auto has = [](std::uint64_t w, unsigned char c) {  // a byte of w equals c
    std::uint64_t x = w ^ (kOnes * c);
    return ((x - kOnes) & ~x & kHigh) != 0;
  };
  ascii = true;
  while (i + 8 <= s.size()) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    if (has(w, '"') || has(w, '\\')) break;
    if (w & kHigh) ascii = false;
    i += 8;
  }
  for (; i < s.size() && s[i] != '"' && s[i] != '\\'; ++i) ascii &= static_cast<unsigned char>(s[i]) < 0x80;
  return i;
}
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
  out.clear();
  if (comment) *comment = {};
  const std::size_t n = rest.size();
  std::size_t i = 0;
  int c = col;  // column of rest[i]
  // Advances over one character: ASCII without decoding.
  auto step = [&] {
    i += static_cast<unsigned char>(rest[i]) < 0x80 ? 1 : base::DecodeRune(rest, i).size;
    ++c;
  };
  std::string text;  // a quoted text with escapes, while it is resolved
  while (i < n) {
    char ch = rest[i];
    if (ch == ' ' || ch == '\t') {
      ++i, ++c;
      continue;
    }
    if (ch == '#') {
      if (comment) *comment = rest.substr(i);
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
        bool ascii;
        const std::size_t run = QuotedRun(rest, i, ascii);
        if (run > i) {
          std::string_view chunk = rest.substr(i, run - i);
          if (escaped) text.append(chunk);
          c += static_cast<int>(ascii ? chunk.size() : base::CountChars(chunk));
          i = run;
        }
        if (i == n) break;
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
        if (i + 1 == n) {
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
        return Error{Pos{name, line, c}, "unknown escape \\" + shown + " in string"};
      }
      if (!closed) return Error{at, "unterminated string: add the closing \""};
      Value& v = out.emplace_back();
      v.Kind = Kind::kString;
      v.Text = escaped ? arena.Copy(text) : rest.substr(open, i - 1 - open);
      v.Pos = at;
      v.Src = rest.data() + start;
      v.Len = static_cast<std::uint32_t>(i - start);
      v.Escaped = escaped;
      continue;
    }
    // Most words are ASCII identifiers: a run of identifier bytes up to the
    // word's end (plain) tells them apart, and only the others go through
    // the patterns.
    bool plain = (kByteClass[static_cast<unsigned char>(ch)] & kIdentFirst) != 0;
    if (plain) {
      std::size_t j = i + 1;
      while (j < n && (kByteClass[static_cast<unsigned char>(rest[j])] & kIdentNext)) ++j;
      c += static_cast<int>(j - i);
      i = j;
    }
    if (i < n && !(kByteClass[static_cast<unsigned char>(rest[i])] & kEnd)) {
      plain = false;  // the rest of the word, a character at a time
      while (i < n && !(kByteClass[static_cast<unsigned char>(rest[i])] & kEnd)) step();
    }
    std::string_view w = rest.substr(start, i - start);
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
      return Error{at, "unexpected " + base::Quote(w)};
    }
    Value& v = out.emplace_back();
    v.Kind = k;
    v.Text = w;
    v.Pos = at;
    v.Src = w.data();
    v.Len = static_cast<std::uint32_t>(w.size());
  }
  return std::nullopt;
}

}  // namespace quarvel::syntax
