/*
 * Converts between file URIs and paths. PathOf checks the scheme and host, cuts off query and
 * fragment, decodes and cleans; FileURI only encodes, so its path has to be absolute already.
 */
#include "lsp/uri.h"

#include "base/fs.h"

namespace quarvel::lsp {

namespace {

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

std::optional<std::string> PathOf(std::string_view uri) {
  constexpr std::string_view kScheme = "file://";
  if (uri.size() < kScheme.size()) return std::nullopt;
  // Only the four letters of the scheme match in either case: 'F' | 0x20 is 'f'.
  for (std::size_t i = 0; i < kScheme.size(); ++i)
    if ((uri[i] | (i < 4 ? 0x20 : 0)) != kScheme[i]) return std::nullopt;
  uri.remove_prefix(kScheme.size());
  const std::size_t slash = uri.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view host = uri.substr(0, slash);
  if (!host.empty() && host != "localhost") return std::nullopt;
  uri.remove_prefix(slash);
  // Cut before decoding, so that an encoded %3F or %23 stays part of the path.
  if (const std::size_t q = uri.find_first_of("?#"); q != std::string_view::npos) uri = uri.substr(0, q);
  std::string path;
  for (std::size_t i = 0; i < uri.size(); ++i) {
    char c = uri[i];
    // "%41" gives 4 * 16 + 1 = 65, 'A'; a percent sign without two hex digits after it is kept as
    // it is.
    if (c == '%' && i + 2 < uri.size() && Hex(uri[i + 1]) >= 0 && Hex(uri[i + 2]) >= 0) {
      c = static_cast<char>(Hex(uri[i + 1]) * 16 + Hex(uri[i + 2]));
      i += 2;
    }
    if (c == '\0') return std::nullopt;
    path += c;
  }
  return base::CleanPath(path);
}

std::string FileURI(std::string_view path) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (char ch : path) {
    // Unsigned, so that the shift below gives an index from 0 to 15: byte 0xE9 becomes "%E9".
    const auto c = static_cast<unsigned char>(ch);
    if (Unreserved(c) || c == '/') {
      out += ch;
    } else {
      out += '%';
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    }
  }
  return out;
}

}  // namespace quarvel::lsp
