#include "base/markdown.h"

#include <algorithm>

namespace quarvel::base {

namespace {

bool IsAsciiPunct(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

}  // namespace

std::string MarkdownText(std::string_view text) {
  std::string s;
  s.reserve(text.size() + text.size() / 8);
  for (const char c : text) {
    if (IsAsciiPunct(c)) s += '\\';
    s += c;
  }
  return s;
}

std::string MarkdownCode(std::string_view text) {
  std::size_t longest = 0, run = 0;
  for (const char c : text) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  std::string body;
  body.reserve(text.size());
  for (const char c : text) body += c == '\n' || c == '\r' ? ' ' : c;
  if (body.empty()) body.push_back(' ');
  // A span whose content starts and ends with a blank, and is not all
  // blanks, loses one of each; one that starts or ends with a backtick needs
  // a blank between it and the fence.
  const bool blanks = body.find_first_not_of(' ') == std::string::npos;
  const bool pad = !blanks && (body.front() == ' ' || body.front() == '`' || body.back() == ' ' || body.back() == '`');
  const std::string fence(longest + 1, '`');
  std::string s = fence;
  if (pad) s += ' ';
  s += body;
  if (pad) s += ' ';
  s += fence;
  return s;
}

}  // namespace quarvel::base
