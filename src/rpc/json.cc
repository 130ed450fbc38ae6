#include "rpc/json.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/utf8.h"

namespace quarvel::rpc::json {

namespace {

bool IsJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

void SkipSpace(std::string_view s, std::size_t& i) {
  while (i < s.size() && IsJsonSpace(s[i])) ++i;
}

#if !defined(__SSE2__)
constexpr std::uint64_t kHigh = 0x8080808080808080ULL;

std::uint64_t Load8(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;

// Whether any of the eight bytes of w needs a look inside a string: a quote,
// a backslash or a control character (exact tests, bytes of 0x80 and above
// never count).
bool Special8(std::uint64_t w) {
  auto eq = [&](unsigned char c) {
    const std::uint64_t x = w ^ (kOnes * c);
    return (x - kOnes) & ~x & kHigh;
  };
  const std::uint64_t below = (w - kOnes * 0x20) & ~w & kHigh;
  return (eq('"') | eq('\\') | below) != 0;
}
#endif

// The first byte from p on (p <= end) that a string scan has to look at: a
// quote, a backslash, a control character, and with kHigh also any byte of
// 0x80 and above; end when there is none. Sixteen bytes at a time where the
// processor allows: file contents are long, and their special bytes sparse.
template <bool kStopHigh>
const char* FindSpecial(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i low;
    if constexpr (kStopHigh) {
      low = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));  // signed: bytes from 0x80 are below too
    } else {
      const __m128i top = _mm_set1_epi8(0x1F);
      low = _mm_cmpeq_epi8(_mm_max_epu8(v, top), top);
    }
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)), low);
    if (const int mask = _mm_movemask_epi8(hit); mask != 0) return p + std::countr_zero(static_cast<unsigned>(mask));
    p += 16;
  }
#else
  while (end - p >= 8) {
    const std::uint64_t w = Load8(p);
    if (Special8(w) || (kStopHigh && (w & kHigh) != 0)) break;
    p += 8;
  }
#endif
  for (; p < end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\' || c < 0x20 || (kStopHigh && c >= 0x80)) return p;
  }
  return end;
}

enum class StringEnd { kOk, kInvalid, kBadUtf8 };

// A string starting at s[i] == '"'; on success i is past the closing quote.
// With kUtf8, a sequence that is not UTF-8 stops the scan with kBadUtf8.
template <bool kUtf8>
StringEnd ScanStringAt(std::string_view s, std::size_t& i) {
  if (i >= s.size() || s[i] != '"') return StringEnd::kInvalid;
  const char* const begin = s.data();
  const char* const end = begin + s.size();
  const char* p = begin + i + 1;
  for (;;) {
    p = FindSpecial<kUtf8>(p, end);
    if (p == end) return StringEnd::kInvalid;
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"') {
      i = static_cast<std::size_t>(p - begin) + 1;
      return StringEnd::kOk;
    }
    if (c == '\\') {
      if (++p == end) return StringEnd::kInvalid;
      const char e = *p;
      if (e == 'u') {
        if (end - p <= 4) return StringEnd::kInvalid;
        for (int k = 1; k <= 4; ++k)
          if (!IsHex(p[k])) return StringEnd::kInvalid;
        p += 5;
      } else if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') {
        ++p;
      } else {
        return StringEnd::kInvalid;
      }
      continue;
    }
    if (c < 0x20) return StringEnd::kInvalid;
    // kUtf8 only: the first byte of a character above ASCII; the common
    // two-byte letters are checked as DecodeRune would.
    if (c >= 0xC2 && c <= 0xDF && end - p >= 2 && (static_cast<unsigned char>(p[1]) & 0xC0) == 0x80) {
      p += 2;
      continue;
    }
    const base::Rune r = base::DecodeRune(s, static_cast<std::size_t>(p - begin));
    if (r.cp == base::Rune::kInvalid) return StringEnd::kBadUtf8;
    p += r.size;
  }
}

bool ScanString(std::string_view s, std::size_t& i) { return ScanStringAt<false>(s, i) == StringEnd::kOk; }

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool ScanNumber(std::string_view s, std::size_t& i) {
  const std::size_t n = s.size();
  if (i < n && s[i] == '-') ++i;
  if (i >= n) return false;
  if (s[i] == '0') {
    ++i;
  } else if (IsDigit(s[i])) {
    while (i < n && IsDigit(s[i])) ++i;
  } else {
    return false;
  }
  if (i < n && s[i] == '.') {
    ++i;
    if (i >= n || !IsDigit(s[i])) return false;
    while (i < n && IsDigit(s[i])) ++i;
  }
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    if (i >= n || !IsDigit(s[i])) return false;
    while (i < n && IsDigit(s[i])) ++i;
  }
  return true;
}

bool ScanWord(std::string_view s, std::size_t& i, std::string_view word) {
  if (s.substr(i, word.size()) != word) return false;
  i += word.size();
  return true;
}

// The end of the string that starts at s[i] == '"', in input that Valid
// accepted: the first quote not escaped by an odd run of backslashes. Found
// with memchr, since members are skipped once per level of nesting and file
// contents are long.
std::size_t SkipString(std::string_view s, std::size_t i) {
  ++i;
  while (i < s.size()) {
    const void* q = std::memchr(s.data() + i, '"', s.size() - i);
    if (q == nullptr) break;
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(q) - s.data());
    std::size_t k = at;
    while (k > i && s[k - 1] == '\\') --k;
    if ((at - k) % 2 == 0) return at + 1;
    i = at + 1;
  }
  return s.size();
}

// The end of the value that starts at s[i], in input that Valid accepted;
// index, when given, is that of the text s lies in.
std::size_t SkipValue(std::string_view s, std::size_t i, const Index* index) {
  if (index != nullptr) {
    if (const char* e = index->End(s.data() + i)) return static_cast<std::size_t>(e - s.data());
  }
  const char c = s[i];
  if (c == '"') return SkipString(s, i);
  if (c == '[' || c == '{') {
    std::size_t depth = 0;
    while (i < s.size()) {
      const char d = s[i];
      if (d == '"') {
        i = SkipString(s, i);
        continue;
      }
      if (d == '[' || d == '{') ++depth;
      if (d == ']' || d == '}') {
        if (--depth == 0) return i + 1;
      }
      ++i;
    }
    return i;
  }
  while (i < s.size() && s[i] != ',' && s[i] != ']' && s[i] != '}' && !IsJsonSpace(s[i])) ++i;
  return i;
}

unsigned Hex4(std::string_view s, std::size_t i) {
  unsigned v = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    const char c = s[i + k];
    v = v * 16 + static_cast<unsigned>(IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  return v;
}

}  // namespace

// Reads one text for Read. Values that start at most kNoteDepth arrays and
// objects deep are noted in the index: every array and object, and strings
// of kNoteBytes and more (shorter ones are as quick to scan again), up to
// kMaxNoted of them, so that hostile input cannot make the index large.
class reader {
 public:
  static constexpr std::size_t kNoteDepth = 5;
  static constexpr std::size_t kNoteBytes = 32;
  static constexpr std::size_t kMaxNoted = std::size_t{1} << 16;

  reader(std::string_view s, Index& index, int max_depth) : s_(s), x_(index), max_(max_depth) {
    x_.starts_.clear();
    x_.ends_.clear();
    x_.open_.clear();
    note_ = s.size() < std::numeric_limits<std::uint32_t>::max();
    x_.base_ = note_ ? s.data() : nullptr;
  }

  template <bool kUtf8>
  Verdict Run() {
    const Verdict v = run<kUtf8>();
    if (v != Verdict::kValid) x_.base_ = nullptr;
    return v;
  }

 private:
  // Notes a value that starts at offset at; returns its slot or -1.
  long note(std::size_t at, std::size_t depth) {
    if (!note_ || depth > kNoteDepth || x_.starts_.size() >= kMaxNoted) return -1;
    x_.starts_.push_back(static_cast<std::uint32_t>(at));
    x_.ends_.push_back(0);
    return static_cast<long>(x_.starts_.size() - 1);
  }

  template <bool kUtf8>
  Verdict run() {
    const std::string_view s = s_;
    std::vector<char>& open = x_.open_;  // the closing character of each open array or object
    long slot[kNoteDepth + 1];           // the index slot of the open container at each shallow depth
    std::size_t i = 0;
    SkipSpace(s, i);
    bool need_value = true;
    for (;;) {
      if (!need_value) {
        SkipSpace(s, i);
        if (open.empty()) return i == s.size() ? Verdict::kValid : Verdict::kInvalid;
        if (i >= s.size()) return Verdict::kInvalid;
        if (s[i] == ',') {
          ++i;
          SkipSpace(s, i);
          if (open.back() == '}') {
            if (Verdict v = key<kUtf8>(i); v != Verdict::kValid) return v;
          }
          need_value = true;
          continue;
        }
        if (s[i] != open.back()) return Verdict::kInvalid;
        open.pop_back();
        ++i;
        if (open.size() <= kNoteDepth && slot[open.size()] >= 0)
          x_.ends_[static_cast<std::size_t>(slot[open.size()])] = static_cast<std::uint32_t>(i);
        continue;
      }
      if (i >= s.size()) return Verdict::kInvalid;
      const char c = s[i];
      if (c == '[' || c == '{') {
        if (static_cast<int>(open.size()) >= max_) return Verdict::kInvalid;
        const char close = c == '[' ? ']' : '}';
        const std::size_t depth = open.size();
        const long at = note(i, depth);
        open.push_back(close);
        ++i;
        SkipSpace(s, i);
        if (i < s.size() && s[i] == close) {
          open.pop_back();
          ++i;
          if (at >= 0) x_.ends_[static_cast<std::size_t>(at)] = static_cast<std::uint32_t>(i);
          need_value = false;
          continue;
        }
        if (depth <= kNoteDepth) slot[depth] = at;
        if (c == '{') {
          if (Verdict v = key<kUtf8>(i); v != Verdict::kValid) return v;
        }
        continue;
      }
      bool ok;
      if (c == '"') {
        const std::size_t at = i;
        const StringEnd e = ScanStringAt<kUtf8>(s, i);
        if (e == StringEnd::kBadUtf8) return Verdict::kBadUtf8;
        ok = e == StringEnd::kOk;
        if (ok && i - at >= kNoteBytes) {
          if (const long n = note(at, open.size()); n >= 0) x_.ends_[static_cast<std::size_t>(n)] = static_cast<std::uint32_t>(i);
        }
      } else if (c == '-' || IsDigit(c)) {
        ok = ScanNumber(s, i);
      } else if (c == 't') {
        ok = ScanWord(s, i, "true");
      } else if (c == 'f') {
        ok = ScanWord(s, i, "false");
      } else if (c == 'n') {
        ok = ScanWord(s, i, "null");
      } else {
        ok = false;
      }
      if (!ok) return Verdict::kInvalid;
      need_value = false;
    }
  }

  // A key and its colon inside an object, with the white space after them.
  template <bool kUtf8>
  Verdict key(std::size_t& i) {
    const StringEnd e = ScanStringAt<kUtf8>(s_, i);
    if (e != StringEnd::kOk) return e == StringEnd::kBadUtf8 ? Verdict::kBadUtf8 : Verdict::kInvalid;
    SkipSpace(s_, i);
    if (i >= s_.size() || s_[i] != ':') return Verdict::kInvalid;
    ++i;
    SkipSpace(s_, i);
    return Verdict::kValid;
  }

  std::string_view s_;
  Index& x_;
  int max_;
  bool note_;
};

const char* Index::End(const char* p) const {
  if (base_ == nullptr || p < base_) return nullptr;
  const auto off = static_cast<std::size_t>(p - base_);
  const auto it = std::lower_bound(starts_.begin(), starts_.end(), off,
                                   [](std::uint32_t a, std::size_t b) { return a < b; });
  if (it == starts_.end() || *it != off) return nullptr;
  const std::uint32_t e = ends_[static_cast<std::size_t>(it - starts_.begin())];
  return e == 0 ? nullptr : base_ + e;
}

Verdict Read(std::string_view text, Index& index, bool check_utf8, int max_depth) {
  reader r(text, index, max_depth);
  return check_utf8 ? r.Run<true>() : r.Run<false>();
}

bool Valid(std::string_view s, int max_depth) {
  Index index;
  return Read(s, index, false, max_depth) == Verdict::kValid;
}

Type TypeOf(std::string_view raw) {
  switch (raw.empty() ? 'n' : raw[0]) {
    case 'n': return Type::kNull;
    case 't': case 'f': return Type::kBool;
    case '"': return Type::kString;
    case '[': return Type::kArray;
    case '{': return Type::kObject;
    default: return Type::kNumber;
  }
}

std::string_view TypeName(Type t) {
  switch (t) {
    case Type::kNull: return "null";
    case Type::kBool: return "a boolean";
    case Type::kNumber: return "a number";
    case Type::kString: return "a string";
    case Type::kArray: return "an array";
    case Type::kObject: return "an object";
  }
  return "a value";
}

namespace {

// Writes the UTF-8 encoding of cp at o; returns the end.
char* PutRune(char* o, char32_t cp) {
  if (cp < 0x80) {
    *o++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *o++ = static_cast<char>(0xC0 | (cp >> 6));
    *o++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *o++ = static_cast<char>(0xE0 | (cp >> 12));
    *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *o++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *o++ = static_cast<char>(0xF0 | (cp >> 18));
    *o++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *o++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return o;
}

// Copies from p to o up to the first backslash or end; moves both past what
// it copied. Escapes come every few dozen bytes in file contents, where a
// call to memchr would cost more than the bytes between them. Sixteen bytes
// are stored at a time while sixteen remain to read: o never runs ahead of
// p, so they land within the space for what is left.
void CopyToBackslash(const char*& p, const char* end, char*& o) {
#if defined(__SSE2__)
  const __m128i backslash = _mm_set1_epi8('\\');
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
    if (const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(v, backslash)); mask != 0) {
      const int n = std::countr_zero(static_cast<unsigned>(mask));
      p += n;
      o += n;
      return;
    }
    p += 16;
    o += 16;
  }
#endif
  while (p < end && *p != '\\') *o++ = *p++;
}

// The decoded body s of a string at out, which has space for s.size()
// bytes: no escape decodes to more bytes than it takes. Returns the size.
std::size_t UnquoteInto(std::string_view s, char* out) {
  char* o = out;
  const char* p = s.data();
  const char* const end = p + s.size();
  for (;;) {
    CopyToBackslash(p, end, o);
    if (p == end) break;
    const char e = p[1];
    p += 2;
    switch (e) {
      case 'b': *o++ = '\b'; break;
      case 'f': *o++ = '\f'; break;
      case 'n': *o++ = '\n'; break;
      case 'r': *o++ = '\r'; break;
      case 't': *o++ = '\t'; break;
      case 'u': {
        const std::size_t i = static_cast<std::size_t>(p - s.data());
        char32_t cp = Hex4(s, i);
        p += 4;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          if (end - p >= 6 && p[0] == '\\' && p[1] == 'u') {
            const char32_t lo = Hex4(s, i + 6);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
              cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
              p += 6;
            } else {
              cp = 0xFFFD;
            }
          } else {
            cp = 0xFFFD;
          }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
          cp = 0xFFFD;
        }
        o = PutRune(o, cp);
        break;
      }
      default: *o++ = e; break;  // '"', '\\', '/'
    }
  }
  return static_cast<std::size_t>(o - out);
}

}  // namespace

std::string Unquote(std::string_view raw) {
  std::string out;
  if (raw.size() < 2) return out;
  const std::string_view s = raw.substr(1, raw.size() - 2);
  out.resize_and_overwrite(s.size(), [&](char* buf, std::size_t) { return UnquoteInto(s, buf); });
  return out;
}

bool Members::Next(std::string& key, std::string_view& value) {
  SkipSpace(s_, pos_);
  if (pos_ < s_.size() && s_[pos_] == ',') {
    ++pos_;
    SkipSpace(s_, pos_);
  }
  if (pos_ >= s_.size() || s_[pos_] != '"') return false;
  const std::size_t k = pos_;
  ScanString(s_, pos_);
  key = Unquote(s_.substr(k, pos_ - k));
  SkipSpace(s_, pos_);
  ++pos_;  // ':'
  SkipSpace(s_, pos_);
  const std::size_t v = pos_;
  pos_ = SkipValue(s_, pos_, index_);
  value = s_.substr(v, pos_ - v);
  return true;
}

bool Elements::Next(std::string_view& value) {
  SkipSpace(s_, pos_);
  if (pos_ < s_.size() && s_[pos_] == ',') {
    ++pos_;
    SkipSpace(s_, pos_);
  }
  if (pos_ >= s_.size() || s_[pos_] == ']') return false;
  const std::size_t v = pos_;
  pos_ = SkipValue(s_, pos_, index_);
  value = s_.substr(v, pos_ - v);
  return true;
}

bool SameKey(std::string_view key, std::string_view name) {
  std::size_t j = 0;
  for (std::size_t i = 0; i < key.size(); ++j) {
    if (j >= name.size()) return false;
    const auto b = static_cast<unsigned char>(key[i]);
    char folded;
    if (b < 0x80) {
      folded = static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
      ++i;
    } else if (key.substr(i, 2) == "\xC5\xBF") {  // U+017F
      folded = 's';
      i += 2;
    } else if (key.substr(i, 3) == "\xE2\x84\xAA") {  // U+212A
      folded = 'k';
      i += 3;
    } else {
      return false;
    }
    if (folded != name[j]) return false;
  }
  return j == name.size();
}

std::string Compact(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  bool in_string = false;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (!in_string) {
      if (IsJsonSpace(c)) continue;
      if (c == '"') in_string = true;
      out += c;
      continue;
    }
    switch (c) {
      case '"': in_string = false; out += c; break;
      case '\\':
        out += c;
        if (i + 1 < raw.size()) out += raw[++i];
        break;
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      case '\xE2':
        if (raw.substr(i, 3) == "\xE2\x80\xA8" || raw.substr(i, 3) == "\xE2\x80\xA9") {
          out += raw[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
          i += 2;
          break;
        }
        out += c;
        break;
      default: out += c; break;
    }
  }
  return out;
}

bool Deeper(std::string_view text, int max_depth) {
  int depth = 0;
  bool str = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (str) {
      if (c == '\\') ++i;
      else if (c == '"') str = false;
      continue;
    }
    if (c == '"') str = true;
    else if (c == '[' || c == '{') {
      if (++depth > max_depth) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

}  // namespace quarvel::rpc::json
