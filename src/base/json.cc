#include "base/json.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quarvel::base {

namespace {

// A sink gets the text whenever this much has gathered.
constexpr std::size_t kSpillBytes = 1 << 16;

// The length of the well-formed UTF-8 sequence that starts at p, a byte of
// 0x80 or more, or 0 when it is ill-formed: the sequences nlohmann's decoder
// accepts (no overlong forms, no surrogates, nothing past U+10FFFF).
std::size_t SequenceLength(const unsigned char* p, const unsigned char* end) {
  const unsigned char c = *p;
  std::size_t len;
  unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (static_cast<std::size_t>(end - p) < len) return 0;
  if (p[1] < lo || p[1] > hi) return 0;
  for (std::size_t k = 2; k < len; ++k)
    if ((p[k] & 0xC0) != 0x80) return 0;
  return len;
}

// Bytes written as they are: printable ASCII other than '"' and '\\', and
// with html also other than "<", ">" and "&". Eight bytes at a time: a word
// with the high bit set in each byte that is not plain (and maybe in bytes
// after the first such one), or 0 when all eight are plain. The lowest set
// bit is exact, so it finds the first byte to escape.
constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
inline std::uint64_t ZeroBytes(std::uint64_t x) { return (x - kOnes) & ~x & kHighs; }
inline std::uint64_t Unplain(std::uint64_t x, bool html) {
  std::uint64_t bad = x | ((x - 0x20 * kOnes) & ~x) | ZeroBytes(x ^ ('"' * kOnes)) | ZeroBytes(x ^ ('\\' * kOnes));
  if (html) bad |= ZeroBytes(x ^ ('<' * kOnes)) | ZeroBytes(x ^ ('>' * kOnes)) | ZeroBytes(x ^ ('&' * kOnes));
  return bad & kHighs;
}

// The index of the first byte that is not plain among the 8 at p, or 8.
inline std::size_t PlainPrefix(const unsigned char* p, bool html) {
  std::uint64_t x;
  std::memcpy(&x, p, sizeof x);
  if constexpr (std::endian::native == std::endian::big) x = std::byteswap(x);
  const std::uint64_t bad = Unplain(x, html);
  return bad == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(bad)) / 8;
}

// The same one byte at a time, for the last few bytes of a text.
using ByteSet = std::array<bool, 256>;
constexpr ByteSet Plain(bool html) {
  ByteSet set{};
  for (int c = 0x20; c < 0x80; ++c) set[c] = c != '"' && c != '\\';
  if (html) set['<'] = set['>'] = set['&'] = false;
  return set;
}
constexpr ByteSet kPlain = Plain(false);
constexpr ByteSet kPlainHtml = Plain(true);

// Copies the n bytes at p to o when all of them are plain, and says whether
// they were: a block at a time, the last block read again from the end, so
// that no byte is handled alone. Reads [p, p + n) and writes into
// [o, o + n) only, which holds anything when they are not all plain.
// Copies n bytes from p to o, n below 8, and returns them as one word filled
// up with plain bytes: whether a few bytes are plain does not depend on their
// order.
[[gnu::always_inline]] inline std::uint64_t CopyFew(char* o, const char* p, std::size_t n) {
  if (n >= 4) {
    std::uint32_t a, b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + n - 4, 4);
    std::memcpy(o, &a, 4);
    std::memcpy(o + n - 4, &b, 4);
    return a | (std::uint64_t{b} << 32);
  }
  if (n == 0) return 'a' * kOnes;
  const auto first = static_cast<unsigned char>(p[0]), mid = static_cast<unsigned char>(p[n / 2]),
             last = static_cast<unsigned char>(p[n - 1]);
  o[0] = static_cast<char>(first);
  o[n / 2] = static_cast<char>(mid);
  o[n - 1] = static_cast<char>(last);
  return ('a' * kOnes) << 24 | std::uint64_t{first} | std::uint64_t{mid} << 8 | std::uint64_t{last} << 16;
}

#if defined(__SSE2__)
// Sixteen bytes at a time. Compared as signed bytes, those from 0x80 are
// below 0x20 too.
template <bool kHtml>
[[gnu::always_inline]] inline bool PlainBlock(__m128i v) {
  const auto eq = [&](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
  __m128i bad = _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)), _mm_or_si128(eq('"'), eq('\\')));
  if constexpr (kHtml) bad = _mm_or_si128(bad, _mm_or_si128(eq('<'), _mm_or_si128(eq('>'), eq('&'))));
  return _mm_movemask_epi8(bad) == 0;
}

template <bool kHtml>
[[gnu::always_inline]] inline bool CopyPlain(char* o, const char* p, std::size_t n) {
  const auto load = [](const char* at, auto word) {
    std::memcpy(&word, at, sizeof word);
    return word;
  };
  if (n >= 16) {
    for (std::size_t i = 0; i + 16 < n; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      if (!PlainBlock<kHtml>(v)) return false;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), v);
    }
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + n - 16), v);
    return PlainBlock<kHtml>(v);
  }
  // Fewer bytes: tested as one block, filled up with plain bytes.
  std::uint64_t lo, hi = 'a' * kOnes;
  if (n >= 8) {
    lo = load(p, std::uint64_t{});
    hi = load(p + n - 8, std::uint64_t{});
    std::memcpy(o, &lo, 8);
    std::memcpy(o + n - 8, &hi, 8);
  } else {
    lo = CopyFew(o, p, n);
  }
  return PlainBlock<kHtml>(_mm_set_epi64x(static_cast<long long>(hi), static_cast<long long>(lo)));
}
#else
template <bool kHtml>
bool CopyPlain(char* o, const char* p, std::size_t n) {
  const auto load = [](const char* at, auto word) {
    std::memcpy(&word, at, sizeof word);
    return word;
  };
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8) {
      const std::uint64_t x = load(p + i, std::uint64_t{});
      if (Unplain(x, kHtml) != 0) return false;
      std::memcpy(o + i, &x, 8);
    }
    const std::uint64_t x = load(p + n - 8, std::uint64_t{});
    std::memcpy(o + n - 8, &x, 8);
    return Unplain(x, kHtml) == 0;
  }
  return Unplain(CopyFew(o, p, n), kHtml) == 0;
}
#endif

// Line ends with the indentation of the deepest levels written at once.
constexpr std::size_t kBlankRun = 128;
constexpr std::array<char, 1 + kBlankRun> NewlineAndBlanks() {
  std::array<char, 1 + kBlankRun> a{};
  a[0] = '\n';
  for (std::size_t i = 1; i < a.size(); ++i) a[i] = ' ';
  return a;
}
constexpr std::array<char, 1 + kBlankRun> kNewlineAndBlanks = NewlineAndBlanks();

// Appends s to out with the style's own escapes; s is text that nlohmann
// wrote, so "<", ">", "&" and the separators occur in it only inside strings.
void StyleEscapes(std::string& out, std::string_view s, const JsonStyle& style) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (style.EscapeHtml && c == '<') {
      out += "\\u003c";
    } else if (style.EscapeHtml && c == '>') {
      out += "\\u003e";
    } else if (style.EscapeHtml && c == '&') {
      out += "\\u0026";
    } else if (style.EscapeSeparators && c == '\xE2' && i + 2 < s.size() && s[i + 1] == '\x80' &&
               (s[i + 2] == '\xA8' || s[i + 2] == '\xA9')) {
      out += s[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += c;
    }
  }
}

}  // namespace

void JsonWriter::grow(std::size_t n) {
  // The new capacity is written before it is read: it is not filled first.
  const std::size_t size = std::max(2 * out_.size(), used_ + n + 256);
  out_.resize_and_overwrite(size, [size](char*, std::size_t) { return size; });
}

void JsonWriter::useCapacity() {
  const std::size_t size = out_.capacity();
  out_.resize_and_overwrite(size, [size](char*, std::size_t) { return size; });
}

[[gnu::always_inline]] inline void JsonWriter::spill() {
  if (sink_ != nullptr && used_ >= kSpillBytes) [[unlikely]]
    write();
}

void JsonWriter::newline(std::size_t depth) {
  if (!style_.Indent) return;
  std::size_t blanks = 2 * (depth + depth_);
  if (blanks <= kBlankRun) {
    // A run of a fixed size is copied faster than a part of it.
    char* o = space(kNewlineAndBlanks.size());
    if (blanks < 16)
      std::memcpy(o, kNewlineAndBlanks.data(), 16);
    else
      std::memcpy(o, kNewlineAndBlanks.data(), kNewlineAndBlanks.size());
    used_ += 1 + blanks;
    return;
  }
  put('\n');
  for (; blanks > kBlankRun; blanks -= kBlankRun) put(std::string_view(kNewlineAndBlanks.data() + 1, kBlankRun));
  put(std::string_view(kNewlineAndBlanks.data() + 1, blanks));
}

// The members' separators and line ends, written in place by the callers
// of these: one of each is written for every member.
char* JsonWriter::separatedLong(std::size_t n, bool later) {
  if (later) put(',');
  newline(stack_.size());
  return space(n);
}

[[gnu::always_inline]] inline char* JsonWriter::separated(std::size_t n) {
  const bool later = stack_.back()++ > 0;
  // A short line end is copied whole, without the length of a part of it.
  if (lineEnd_ > 16) [[unlikely]]
    return separatedLong(n, later);
  char* o = space(n + 17);
  *o = ',';
  o += later;
  std::memcpy(o, kNewlineAndBlanks.data(), 16);
  return o + lineEnd_;
}

[[gnu::always_inline]] inline char* JsonWriter::valueAt(std::size_t n) {
  if (afterKey_ || stack_.empty()) {
    afterKey_ = false;
    return space(n);
  }
  return separated(n);
}

[[gnu::always_inline]] inline void JsonWriter::beforeValue() {
  used_ = static_cast<std::size_t>(valueAt(0) - out_.data());
}

void JsonWriter::open(char c) {
  char* o = valueAt(1);
  *o = c;
  used_ = static_cast<std::size_t>(o + 1 - out_.data());
  stack_.push_back(0);
  lineEnd_ = lineEndAt(stack_.size());
}

void JsonWriter::close(char c) {
  const std::size_t members = stack_.back();
  stack_.pop_back();
  lineEnd_ = lineEndAt(stack_.size());
  if (members > 0 && lineEnd_ != 0) {
    if (lineEnd_ <= 16) {
      char* o = space(17);
      std::memcpy(o, kNewlineAndBlanks.data(), 16);
      used_ += lineEnd_;
    } else {
      newline(stack_.size());
    }
  }
  put(c);
  spill();
}

[[gnu::always_inline]] inline bool JsonWriter::copyPlain(char* o, std::string_view s) const {
  return style_.EscapeHtml ? CopyPlain<true>(o, s.data(), s.size()) : CopyPlain<false>(o, s.data(), s.size());
}

void JsonWriter::Key(std::string_view key) {
  // Keys are mostly short words that need no escape: copied as they are
  // checked, else written again by the general escape.
  char* o = separated(key.size() + 4);
  *o = '"';
  if (copyPlain(o + 1, key)) {
    o += 1 + key.size();
    *o++ = '"';
    *o++ = ':';
    if (style_.Indent) *o++ = ' ';
    used_ = static_cast<std::size_t>(o - out_.data());
  } else {
    used_ = static_cast<std::size_t>(o - out_.data());
    escaped(key);
    put(style_.Indent ? std::string_view(": ") : std::string_view(":"));
  }
  afterKey_ = true;
}

void JsonWriter::String(std::string_view s) {
  // As keys are: most texts need no escape.
  char* o = valueAt(s.size() + 2);
  *o = '"';
  if (copyPlain(o + 1, s)) {
    o[1 + s.size()] = '"';
    used_ = static_cast<std::size_t>(o + 2 + s.size() - out_.data());
  } else {
    used_ = static_cast<std::size_t>(o - out_.data());
    escaped(s);
  }
  spill();
}

void JsonWriter::Member(std::string_view key, std::string_view value) {
  // Both texts are copied as they are checked, as Key and String copy
  // theirs. A text that needs an escape (or has non-ASCII bytes, as many
  // titles do) is written again by the general escape; a key that needs
  // one, by Key and String.
  const std::size_t start = used_;
  char* o = separated(key.size() + value.size() + 6);
  *o = '"';
  if (copyPlain(o + 1, key)) {
    o += 1 + key.size();
    *o++ = '"';
    *o++ = ':';
    if (style_.Indent) *o++ = ' ';
    *o = '"';
    if (copyPlain(o + 1, value)) {
      o[1 + value.size()] = '"';
      used_ = static_cast<std::size_t>(o + 2 + value.size() - out_.data());
    } else {
      used_ = static_cast<std::size_t>(o - out_.data());
      escaped(value);
    }
    spill();
    return;
  }
  used_ = start;
  --stack_.back();
  Key(key);
  String(value);
}

void JsonWriter::Int(std::int64_t n) {
  beforeValue();
  char* o = space(24);
  used_ = static_cast<std::size_t>(std::to_chars(o, o + 24, n).ptr - out_.data());
}

void JsonWriter::Uint(std::uint64_t n) {
  beforeValue();
  char* o = space(24);
  used_ = static_cast<std::size_t>(std::to_chars(o, o + 24, n).ptr - out_.data());
}

void JsonWriter::Bool(bool b) {
  beforeValue();
  put(b ? std::string_view("true") : std::string_view("false"));
}

void JsonWriter::Null() {
  beforeValue();
  put(std::string_view("null"));
}

void JsonWriter::BeginString() {
  beforeValue();
  put('"');
}

void JsonWriter::StringPiece(std::string_view piece) {
  escapedBody(piece);
  spill();
}

void JsonWriter::EndString() {
  put('"');
  spill();
}

void JsonWriter::escaped(std::string_view s) {
  put('"');
  escapedBody(s);
  put('"');
}

void JsonWriter::escapedBody(std::string_view s) {
  const std::size_t start = used_;
  const bool html = style_.EscapeHtml;
  const ByteSet& plain = html ? kPlainHtml : kPlain;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* const end = p + s.size();
  char* o = nullptr;
  const auto copy = [&](std::string_view text) {
    std::memcpy(o, text.data(), text.size());
    o += text.size();
  };
  // A piece of s at a time, with capacity for its longest form: six bytes for
  // each byte, and a sequence or a run of eight bytes that goes past the
  // piece's end.
  constexpr std::size_t kPiece = 4096;
  while (p < end) {
    const auto* const stop = end - p > static_cast<std::ptrdiff_t>(kPiece) ? p + kPiece : end;
    o = space(6 * (static_cast<std::size_t>(stop - p) + 8));
    while (p < stop) {
      if (end - p >= 8) {  // eight bytes at once, kept up to the first that needs care
        const std::size_t n = PlainPrefix(p, html);
        std::memcpy(o, p, 8);
        o += n;
        p += n;
        if (n == 8) continue;
      } else {
        while (p < end && plain[*p]) *o++ = static_cast<char>(*p++);
        if (p == end) break;
      }
      const unsigned char c = *p;
      if (c >= 0x80) {
        const std::size_t len = SequenceLength(p, end);
        if (len == 0) {
          // nlohmann's own replacement of invalid bytes, then this style's
          // escapes, without the quotes.
          used_ = start;
          std::string text, body;
          scalar(Json(std::string(s)), text);
          StyleEscapes(body, std::string_view(text).substr(1, text.size() - 2), style_);
          std::memcpy(space(body.size()), body.data(), body.size());
          used_ += body.size();
          return;
        }
        if (style_.EscapeSeparators && c == 0xE2 && p[1] == 0x80 && (p[2] == 0xA8 || p[2] == 0xA9)) {
          copy(p[2] == 0xA8 ? "\\u2028" : "\\u2029");
        } else {
          std::memcpy(o, p, len);
          o += len;
        }
        p += len;
        continue;
      }
      switch (c) {
        case '"': copy("\\\""); break;
        case '\\': copy("\\\\"); break;
        case '\b': copy("\\b"); break;
        case '\f': copy("\\f"); break;
        case '\n': copy("\\n"); break;
        case '\r': copy("\\r"); break;
        case '\t': copy("\\t"); break;
        case '<': copy("\\u003c"); break;
        case '>': copy("\\u003e"); break;
        case '&': copy("\\u0026"); break;
        default: {  // the other control bytes
          static constexpr char kHex[] = "0123456789abcdef";
          const char u[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
          copy(std::string_view(u, sizeof u));
        }
      }
      ++p;
    }
    used_ = static_cast<std::size_t>(o - out_.data());
  }
}

void JsonWriter::scalar(const Json& v, std::string& out) {
  nlohmann::detail::serializer<Json> s(nlohmann::detail::output_adapter<char, std::string>(out), ' ',
                                       Json::error_handler_t::replace);
  s.dump(v, false, false, 0);
}

void JsonWriter::Value(const Json& root) {
  struct frame {
    const Json* v;
    std::size_t next;
  };
  std::vector<frame> stack;
  // Writes v, or opens it when it is a container.
  const auto start = [&](const Json& v) {
    switch (v.type()) {
      case Json::value_t::object:
        BeginObject();
        stack.push_back({&v, 0});
        break;
      case Json::value_t::array:
        BeginArray();
        stack.push_back({&v, 0});
        break;
      case Json::value_t::string: String(v.get_ref<const std::string&>()); break;
      case Json::value_t::boolean: Bool(v.get<bool>()); break;
      case Json::value_t::number_integer: Int(v.get<std::int64_t>()); break;
      case Json::value_t::number_unsigned: Uint(v.get<std::uint64_t>()); break;
      case Json::value_t::null: Null(); break;
      default: {  // floating-point numbers, binary values
        beforeValue();
        std::string text;
        scalar(v, text);
        std::memcpy(space(text.size()), text.data(), text.size());
        used_ += text.size();
      }
    }
  };
  start(root);
  while (!stack.empty()) {
    frame& f = stack.back();
    const bool object = f.v->is_object();
    if (f.next == f.v->size()) {
      stack.pop_back();
      if (object)
        EndObject();
      else
        EndArray();
      continue;
    }
    const std::size_t i = f.next++;
    if (object) {
      const auto& member = *(f.v->get_ref<const Json::object_t&>().begin() + static_cast<std::ptrdiff_t>(i));
      Key(member.first);
      start(member.second);  // may grow the stack: f is not used after this
    } else {
      start(f.v->get_ref<const Json::array_t&>()[i]);
    }
  }
}

void JsonWriter::write() {
  sink_->write(out_.data(), static_cast<std::streamsize>(used_));
  used_ = 0;
}

std::string JsonWriter::Finish() {
  if (style_.FinalNewline) put('\n');
  if (sink_ != nullptr) {
    sink_->write(out_.data(), static_cast<std::streamsize>(used_));
    used_ = 0;
    return {};
  }
  out_.resize(used_);
  used_ = 0;
  return std::move(out_);
}

Json* JsonBuilder::put(Json v) {
  if (stack_.empty()) {
    root_ = std::move(v);
    return &root_;
  }
  Json& top = *stack_.back();
  if (top.is_array()) {
    top.push_back(std::move(v));
    return &top.back();
  }
  Json& slot = top[key_];
  slot = std::move(v);
  return &slot;
}

std::string JsonIndented(const Json& v) {
  JsonWriter w(kIndentedStyle);
  w.Value(v);
  return w.Finish();
}

std::string JsonCompact(const Json& v) {
  JsonWriter w(kCompactStyle);
  w.Value(v);
  return w.Finish();
}

void WriteJson(std::ostream& out, const Json& v) {
  JsonWriter w(kIndentedStyle, &out);
  w.Value(v);
  w.Finish();
}

}  // namespace quarvel::base
