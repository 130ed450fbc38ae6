#include <algorithm>
#include <unordered_map>

#include "base/utf8.h"
#include "compile/compile.h"

namespace quarvel::compile {

namespace {

// The byte offset of the col-th character (one-based) of line, clamped to it.
std::size_t ByteOfChar(std::string_view line, int col) {
  std::size_t i = 0;
  for (int c = 1; c < col && i < line.size(); ++c) i += base::DecodeRune(line, i).size;
  return i;
}

// The end (a byte offset) of the token that starts at byte at of line: a
// quoted text to its closing quote, a word to the next blank, quote or "#";
// the end of the line where no token starts there or a quote is not closed.
std::size_t TokenEnd(std::string_view line, std::size_t at) {
  if (at >= line.size()) return line.size();
  const char c = line[at];
  if (c == ' ' || c == '\t' || c == '#') return line.size();
  if (c == '"') {
    for (std::size_t i = at + 1; i < line.size(); ++i) {
      if (line[i] == '\\') {
        ++i;
      } else if (line[i] == '"') {
        return i + 1;
      }
    }
    return line.size();
  }
  std::size_t i = at;
  while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '"' && line[i] != '#') ++i;
  return i;
}

}  // namespace

void SetEnds(std::span<diag::Diagnostic> found, std::string_view content) {
  syntax::Lines lines(content);
  std::string_view line;
  bool have = lines.Next(line);
  // The findings come in line order: the lines are read once.
  for (diag::Diagnostic& d : found) {
    if (d.EndLine != 0) continue;
    while (have && lines.Number() < d.Line) have = lines.Next(line);
    d.EndLine = d.Line;
    if (!have || lines.Number() != d.Line) {
      d.EndCol = d.Col;
      continue;
    }
    const std::size_t at = ByteOfChar(line, d.Col);
    const std::size_t end = TokenEnd(line, at);
    d.EndCol = d.Col + static_cast<int>(base::CountChars(line.substr(at, end - at)));
  }
}

void SetEnds(diag::List& list, const Sources& sources, const std::vector<Source>& builtins) {
  std::unordered_map<std::string_view, std::string_view> content;
  for (std::size_t i = 0; i < list.size();) {
    std::size_t j = i;
    bool open = false;  // some finding of the file has no end yet
    while (j < list.size() && list[j].File == list[i].File) open |= list[j++].EndLine == 0;
    if (open) {
      if (content.empty()) {
        for (const Source& s : sources) content.emplace(s.Name, s.Content);
        for (const Source& s : builtins) content.emplace(s.Name, s.Content);
      }
      auto it = content.find(list[i].File);
      SetEnds(std::span<diag::Diagnostic>(list.data() + i, j - i),
              it == content.end() ? std::string_view() : it->second);
    }
    i = j;
  }
}

}  // namespace quarvel::compile
