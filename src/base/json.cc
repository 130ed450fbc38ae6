#include "base/json.h"

#include <array>
#include <charconv>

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
// with html also other than "<", ">" and "&".
using ByteSet = std::array<bool, 256>;
constexpr ByteSet Plain(bool html) {
  ByteSet set{};
  for (int c = 0x20; c < 0x80; ++c) set[c] = c != '"' && c != '\\';
  if (html) set['<'] = set['>'] = set['&'] = false;
  return set;
}
constexpr ByteSet kPlain = Plain(false);
constexpr ByteSet kPlainHtml = Plain(true);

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

void JsonWriter::newline(std::size_t depth) {
  if (!style_.Indent) return;
  out_ += '\n';
  out_.append(2 * depth, ' ');
}

void JsonWriter::beforeValue() {
  if (stack_.empty()) return;
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (stack_.back()++ > 0) out_ += ',';
  newline(stack_.size());
}

void JsonWriter::open(char c) {
  beforeValue();
  out_ += c;
  stack_.push_back(0);
}

void JsonWriter::close(char c) {
  const std::size_t members = stack_.back();
  stack_.pop_back();
  if (members > 0) newline(stack_.size());
  out_ += c;
  spill();
}

void JsonWriter::Key(std::string_view key) {
  if (stack_.back()++ > 0) out_ += ',';
  newline(stack_.size());
  escaped(key);
  out_ += style_.Indent ? ": " : ":";
  afterKey_ = true;
}

void JsonWriter::String(std::string_view s) {
  beforeValue();
  escaped(s);
  spill();
}

void JsonWriter::Int(std::int64_t n) {
  beforeValue();
  char buf[24];
  out_.append(buf, std::to_chars(buf, buf + sizeof buf, n).ptr);
}

void JsonWriter::Uint(std::uint64_t n) {
  beforeValue();
  char buf[24];
  out_.append(buf, std::to_chars(buf, buf + sizeof buf, n).ptr);
}

void JsonWriter::Bool(bool b) {
  beforeValue();
  out_ += b ? "true" : "false";
}

void JsonWriter::Null() {
  beforeValue();
  out_ += "null";
}

void JsonWriter::BeginString() {
  beforeValue();
  out_ += '"';
}

void JsonWriter::StringPiece(std::string_view piece) {
  escapedBody(piece);
  spill();
}

void JsonWriter::EndString() {
  out_ += '"';
  spill();
}

void JsonWriter::escaped(std::string_view s) {
  out_ += '"';
  escapedBody(s);
  out_ += '"';
}

void JsonWriter::escapedBody(std::string_view s) {
  const std::size_t start = out_.size();
  const ByteSet& plain = style_.EscapeHtml ? kPlainHtml : kPlain;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* const end = p + s.size();
  const auto* run = p;  // start of the bytes not yet copied
  const auto flush = [&] { out_.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run)); };
  while (p < end) {
    const unsigned char c = *p;
    if (plain[c]) {
      ++p;
      continue;
    }
    if (c >= 0x80) {
      const std::size_t len = SequenceLength(p, end);
      if (len == 0) {
        // nlohmann's own replacement of invalid bytes, then this style's
        // escapes, without the quotes.
        out_.resize(start);
        std::string text;
        scalar(Json(std::string(s)), text);
        StyleEscapes(out_, std::string_view(text).substr(1, text.size() - 2), style_);
        return;
      }
      if (style_.EscapeSeparators && c == 0xE2 && p[1] == 0x80 && (p[2] == 0xA8 || p[2] == 0xA9)) {
        flush();
        out_ += p[2] == 0xA8 ? "\\u2028" : "\\u2029";
        run = p + 3;
      }
      p += len;
      continue;
    }
    flush();
    switch (c) {
      case '"': out_ += "\\\""; break;
      case '\\': out_ += "\\\\"; break;
      case '\b': out_ += "\\b"; break;
      case '\f': out_ += "\\f"; break;
      case '\n': out_ += "\\n"; break;
      case '\r': out_ += "\\r"; break;
      case '\t': out_ += "\\t"; break;
      case '<': out_ += "\\u003c"; break;
      case '>': out_ += "\\u003e"; break;
      case '&': out_ += "\\u0026"; break;
      default: {  // the other control bytes
        static constexpr char kHex[] = "0123456789abcdef";
        const char u[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        out_.append(u, sizeof u);
      }
    }
    run = ++p;
  }
  flush();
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
      default:  // floating-point numbers, binary values
        beforeValue();
        scalar(v, out_);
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

void JsonWriter::spill() {
  if (sink_ == nullptr || out_.size() < kSpillBytes) return;
  sink_->write(out_.data(), static_cast<std::streamsize>(out_.size()));
  out_.clear();
}

std::string JsonWriter::Finish() {
  if (style_.FinalNewline) out_ += '\n';
  if (sink_ != nullptr) {
    sink_->write(out_.data(), static_cast<std::streamsize>(out_.size()));
    out_.clear();
    return {};
  }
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
