#include <cstdint>
#include <cstring>
#include "base/quote.h"

#include <fmt/format.h>

#include "base/utf8.h"

namespace quarvel::base {

namespace {

// Appends the escape of a character that is not printed as it is.
void appendEscape(std::string& out, char32_t cp) {
  switch (cp) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\v': out += "\\v"; return;
    default: break;
  }
  if (cp < 0x80) {
    out += fmt::format("\\x{:02x}", static_cast<unsigned>(cp));
  } else if (cp <= 0xFFFF) {
    out += fmt::format("\\u{:04x}", static_cast<unsigned>(cp));
  } else {
    out += fmt::format("\\U{:08x}", static_cast<unsigned>(cp));
  }
}

// Where the first control character that AppendShown escapes starts, or the
// size of text when there is none. C1 controls are the two bytes C2 80..9F.
std::size_t firstControl(std::string_view text) {
  // Eight bytes at a time while none of them is below 0x20, 0x7F or 0xC2
  // (a tab stops the fast steps too; the byte loop then lets it pass).
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  auto zeroByte = [](std::uint64_t x) { return (x - kOnes) & ~x & kHigh; };
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t x;
    std::memcpy(&x, text.data() + i, 8);
    // below 0x20: ASCII bytes whose top three bits are clear
    const std::uint64_t low = zeroByte(x & (0xE0 * kOnes)) & ~(x & kHigh);
    if (low | zeroByte(x ^ (0x7F * kOnes)) | zeroByte(x ^ (0xC2 * kOnes))) break;
  }
  for (; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b < 0x20 && b != '\t') || b == 0x7F) return i;
    if (b == 0xC2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80) return i;
  }
  return text.size();
}

bool isControl(char32_t cp) { return (cp < 0x20 && cp != '\t') || (cp >= 0x7F && cp <= 0x9F); }

}  // namespace

std::string Quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    Rune r = DecodeRune(s, i);
    std::string_view raw = s.substr(i, r.size);
    i += r.size;
    if (r.cp == Rune::kInvalid) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(raw[0]));
    } else if (r.cp == '"') {
      out += "\\\"";
    } else if (r.cp == '\\') {
      out += "\\\\";
    } else if (IsPrint(r.cp)) {
      out += raw;
    } else {
      appendEscape(out, r.cp);
    }
  }
  out += '"';
  return out;
}

void AppendShown(std::string& out, std::string_view text) {
  std::size_t i = firstControl(text);
  out.append(text.substr(0, i));
  while (i < text.size()) {
    Rune r = DecodeRune(text, i);
    if (r.cp != Rune::kInvalid && isControl(r.cp)) {
      appendEscape(out, r.cp);
    } else {
      out.append(text.substr(i, r.size));
    }
    i += r.size;
  }
}

std::string Shown(std::string_view text) {
  std::string out;
  AppendShown(out, text);
  return out;
}

void AppendLine(std::string& out, std::string_view line) {
  if (line.ends_with('\n')) line.remove_suffix(1);
  AppendShown(out, line);
  out += '\n';
}

void WriteLine(std::ostream& out, std::string_view line) {
  if (line.ends_with('\n')) line.remove_suffix(1);
  if (firstControl(line) == line.size()) {
    out << line << '\n';
    return;
  }
  std::string shown;
  AppendLine(shown, line);
  out << shown;
}

}  // namespace quarvel::base
